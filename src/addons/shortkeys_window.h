// The Shortkeys window: edits the expansion profiles of shortkeys.json and
// switches the expansion engine on and off. There is at most one.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/json_form.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace zorv {

class InstantEngine;

// The add-on's palette.
inline constexpr const char* THEME_BG = "#0b1320";
inline constexpr const char* THEME_CARD = "#101826";
inline constexpr const char* THEME_TEXT = "#E6F6FF";
inline constexpr const char* THEME_MUTE = "#7fb0ff";
inline constexpr const char* THEME_ACC = "#21FFD0";

// The message boxes and the name prompt of the window. The defaults are the
// standard QMessageBox boxes and the name dialog; tests put their own in.
struct ShortkeysPrompts {
    enum class Kind { Error, Warning, Information };
    std::function<void(Kind, const QString& title, const QString& text)> message;
    std::function<bool(const QString& title, const QString& text)> question;  // true for Yes
    std::function<std::optional<QString>(const QString& title, const QString& prompt, const QString& initial)> ask;
};

class ShortkeysUI : public QWidget {
    Q_OBJECT
public:
    struct Row {
        QLineEdit* trigger;
        QPlainTextEdit* replacement;
        QFrame* frame;
    };

    // Loads the configuration (failures reach the caller), builds and shows
    // the window as a top-level child of master, and applies the selected
    // profile to the engine.
    ShortkeysUI(QWidget* master, const std::string& appdata_dir, InstantEngine& engine);

    ShortkeysPrompts prompts;

    // The actions behind the controls.
    void _add_profile();
    void _rename_profile();
    void _delete_profile();
    void _add_row(const QString& t_val = QString(), const QString& r_val = QString());
    void _save();
    void _load_rows();
    void _remove_row(QFrame* frame);
    void _toggle_enabled();
    bool _apply_engine();
    void _on_close();
    void _clear_rows();
    void _update_status();
    void _select_profile(const QString& name);
    std::optional<QString> _ask(const QString& title, const QString& msg, const QString& initial);

    // Read-outs.
    const std::vector<Row>& rows() const { return rows_; }
    const QString& cur() const { return cur_; }
    const ojson& data() const { return data_; }
    QComboBox* profile_box() const { return combo_; }
    QCheckBox* enabled_box() const { return enabled_var_; }
    QCheckBox* boundary_box() const { return boundary_var_; }
    QLabel* status_label() const { return state_; }
    QLabel* warning_label() const { return warning_; }
    // True while the file on disk is left alone (no copy of an unusable or
    // item-list file could be kept); the user's Save ends it.
    bool writes_held() const { return hold_writes_; }

private:
    void _build();
    bool _write();
    void _refresh_profiles();
    bool _has_profile(const QString& name) const;
    void _message(ShortkeysPrompts::Kind kind, const QString& text);

    std::string appdata_dir_;
    InstantEngine& engine_;
    ojson data_;
    QString cur_;
    std::vector<Row> rows_;

    QComboBox* combo_ = nullptr;
    QCheckBox* enabled_var_ = nullptr;
    QCheckBox* boundary_var_ = nullptr;
    QLabel* warning_ = nullptr;
    QLabel* state_ = nullptr;
    QLabel* held_ = nullptr;
    bool hold_writes_ = false;
    QWidget* panel_ = nullptr;
    QVBoxLayout* panel_layout_ = nullptr;
};

// The small modal name prompt: the entry's text stripped, or nothing when
// cancelled or closed.
std::optional<QString> ask_name_dialog(QWidget* parent, const QString& title, const QString& prompt,
                                       const QString& initial);

// Raises the open Shortkeys window, or opens one on the process's engine.
// Failures while building it reach the caller.
ShortkeysUI* open_addons_center(QWidget* root, const std::string& appdata_dir);
ShortkeysUI* open_addons_center(QWidget* root, const std::string& appdata_dir, InstantEngine& engine);

// The open Shortkeys window, if any.
ShortkeysUI* shortkeys_singleton();

}  // namespace zorv
