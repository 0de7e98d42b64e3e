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

#include "addons/shortkeys_model.h"
#include "core/json_form.h"
#include "widgets/palette.h"

class QAbstractScrollArea;
class QCheckBox;
class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace zorv {

class InstantEngine;

// The message boxes and the name prompt of the window. The defaults are the
// standard QMessageBox boxes and the name dialog; tests put their own in.
struct ShortkeysPrompts {
    enum class Kind { Error, Warning, Information };
    std::function<void(Kind, const QString& title, const QString& text)> message;
    std::function<bool(const QString& title, const QString& text)> question;  // true for Yes
    std::function<std::optional<QString>(const QString& title, const QString& prompt, const QString& initial)> ask;
};

class ShortkeysRowList;

class ShortkeysUI : public QWidget {
    Q_OBJECT
public:
    // One expansion row as the list holds it: the trigger as in its field and
    // the replacement exactly as it will be saved. A replacement keeps the
    // text it was loaded with until the user edits it; from then on it is
    // the text as typed.
    struct Row {
        QString trigger;
        QString replacement;
    };
    // The widgets that show a row on screen. Only the rows in view have
    // widgets: a handful of cards are reused as the list scrolls, so that a
    // profile of thousands of rows opens at once.
    struct RowWidgets {
        QLineEdit* trigger = nullptr;
        QPlainTextEdit* replacement = nullptr;
        QFrame* frame = nullptr;
    };

    // Loads the configuration (failures reach the caller), builds and shows
    // the window as a top-level child of master, and applies the selected
    // profile to the engine.
    ShortkeysUI(QWidget* master, const std::string& appdata_dir, InstantEngine& engine);

    ShortkeysPrompts prompts;

    // The actions behind the controls.
    void add_profile();
    void rename_profile();
    void delete_profile();
    void add_row(const QString& t_val = QString(), const QString& r_val = QString());
    // The "Add" button: a new empty row, unless the rows are at the limit of
    // 50, which the limit note then says.
    void add_new_row();
    void save();
    void load_rows();
    void remove_row(size_t index);
    void toggle_enabled();
    bool apply_engine();
    void on_close();
    void clear_rows();
    void update_status();
    void select_profile(const QString& name);
    std::optional<QString> ask(const QString& title, const QString& msg, const QString& initial);

    // Read-outs.
    const std::vector<Row>& rows() const { return rows_; }
    // Scrolls row i into view and returns the widgets that show it.
    RowWidgets row_widgets(size_t i);
    // The row cards that exist (in view or kept for reuse).
    int row_cards() const;
    // The scroll area of the rows.
    QAbstractScrollArea* row_list() const;
    QString cur() const { return QString::fromStdString(model_.cur()); }
    const ojson& data() const { return model_.data(); }
    QComboBox* profile_box() const { return combo_; }
    QCheckBox* enabled_box() const { return enabled_var_; }
    QCheckBox* boundary_box() const { return boundary_var_; }
    QLineEdit* off_in_field() const { return off_in_; }
    QLabel* status_label() const { return state_; }
    QLabel* warning_label() const { return warning_; }
    // Says how many rows are over the limit of 50, or that Add stopped there;
    // hidden otherwise.
    QLabel* limit_note() const { return limit_note_; }
    // True while the file on disk is left alone (no copy of an unusable or
    // item-list file could be kept); the user's Save ends it.
    bool writes_held() const { return model_.writes_held(); }

private:
    using Outcome = ShortkeysModel::Outcome;

    void install_standard_prompts();
    void build();
    void build_profile_strip(QVBoxLayout* outer);
    void build_option_strip(QVBoxLayout* outer);
    void build_off_in(QHBoxLayout* opts);
    void apply_off_in();
    void build_notes(QVBoxLayout* outer);
    void build_heading(QVBoxLayout* outer);
    void build_tool_strip(QVBoxLayout* outer);
    void build_list(QVBoxLayout* outer);
    void build_bottom_strip(QVBoxLayout* outer);
    void update_limit_note(bool add_refused);
    // Shows the error box for a write or copy that failed, if one did.
    void report_failure();
    QLabel* add_note(QVBoxLayout* outer, const char* name, const QString& text);
    void refresh_profiles();
    void after_profile_action(Outcome outcome, bool reload_rows);
    void show_message(ShortkeysPrompts::Kind kind, const QString& text);

    ShortkeysModel model_;
    std::vector<Row> rows_;

    QComboBox* combo_ = nullptr;
    QCheckBox* enabled_var_ = nullptr;
    QCheckBox* boundary_var_ = nullptr;
    QLineEdit* off_in_ = nullptr;
    QLabel* warning_ = nullptr;
    QLabel* state_ = nullptr;
    QLabel* held_ = nullptr;
    QLabel* limit_note_ = nullptr;
    ShortkeysRowList* list_ = nullptr;
    friend class ShortkeysRowList;
};

// The text of a replacement box as typed: paragraph breaks as "\n", every
// other character (non-breaking and other spaces, U+2028) kept.
QString typed_text(const QPlainTextEdit* box);

// What a replacement box shows for a stored text: the box knows one line
// break only, so "\r\n" and a lone "\r" show as one.
QString shown_text(const QString& stored);

// The small modal name prompt: the entry's text stripped, or nothing when
// cancelled or closed. Return confirms it; Escape does nothing there.
std::optional<QString> ask_name_dialog(QWidget* parent, const QString& title, const QString& prompt,
                                       const QString& initial);

// Raises the open Shortkeys window, or opens one on the process's engine;
// the error says why none could be opened (its folder cannot be made).
Result<ShortkeysUI*> open_addons_center(QWidget* root, const std::string& appdata_dir, InstantEngine& engine);

// The open Shortkeys window, if any.
ShortkeysUI* shortkeys_singleton();

}  // namespace zorv
