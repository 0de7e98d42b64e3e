// The rules of the Shortkeys window without the window: the configuration it
// edits, the profile that is selected, what each action does to them and to
// the expansion engine, and when the file is written. The window only shows
// this model and asks the user what the model needs to know.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json_form.h"
#include "core/result.h"

namespace zorv {

class InstantEngine;

class ShortkeysModel {
public:
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // Writes a configuration to the application-data folder; the error is
    // the reason it could not. save_shortkeys unless a test puts in its own.
    using Store = std::function<Status(const std::string& appdata_dir, const ojson& data)>;

    enum class Outcome {
        Done,
        Unchanged,     // nothing to do (no name, the same name, no such profile)
        Exists,        // a profile of that name is already there
        WriteFailed,   // the change is made in memory but the file could not be written
        CopyFailed,    // Save would drop rows and no copy of the file could be kept: nothing changed
    };
    // A write (or, before a Save that drops rows, a copy) that failed: the
    // file and the system's reason.
    struct Failure {
        enum class Kind { Write, Copy };
        Kind kind = Kind::Write;
        std::string file;
        std::string reason;
    };
    enum class DeleteCheck { Default, NotStored, Ask };

    ShortkeysModel(std::string appdata_dir, InstantEngine& engine, Store store = {});

    // Loads the file. One that cannot be used (the default takes its place)
    // or that is in the item-list form (which the profile form may shorten)
    // is kept beside it first; when no copy can be made the file is left
    // alone until save(). An error when the addons folder cannot be made:
    // the model keeps what it held, holds its writes and records the
    // failure.
    Status open();
    // The opening's hand-over to the engine: applies the selected profile
    // (which writes the file) and starts the engine when it is to run.
    // False when that write failed.
    bool start_engine();

    // The selected profile: the loaded `active` at first, then whatever the
    // window selects; it is never stored as `active`.
    const std::string& cur() const { return cur_; }
    const ojson& data() const { return data_; }
    bool has_profile(const std::string& name) const;
    std::vector<std::string> profile_names() const;
    // The stored expansions of the selected profile, as rows and as the
    // engine runs them.
    Pairs stored_pairs() const;
    bool enabled() const;
    bool boundary() const;
    bool facility_available() const;
    // True while the file on disk is left alone (see open()).
    bool writes_held() const { return hold_writes_; }
    // Where open() kept a file that could not be used (shortkeys.json.bad,
    // .bad.2, ...); empty when the file was fine or no copy could be made.
    const std::string& damaged_copy() const { return damaged_copy_; }
    // "Engine: ON", "Engine: OFF" or "Engine: OFF (keyboard not installed)".
    std::string status_text() const;

    // Hands the selected profile's stored expansions and the options to the
    // engine, writes the file and switches the engine on or off. False when
    // the write failed; the engine is then not switched.
    bool apply_engine();
    // The "Enabled" and "Boundary" boxes: stored, then applied.
    bool set_options(bool enabled, bool boundary);
    // The programs the engine stays off in (the file's "off_in").
    std::vector<std::string> off_in() const;
    // The "Off in" field: a list other than the one stored replaces it and
    // is applied; the same list leaves the stored value as it was. False
    // when the write failed.
    bool set_off_in(const std::vector<std::string>& programs);
    // Selects a profile (stored or not) and applies it.
    bool select(const std::string& name);

    Outcome add_profile(const std::string& name);
    // Renames the selected profile; Unchanged when it is not stored.
    Outcome rename_profile(const std::string& name);
    // Whether the selected profile may be deleted: never "default", only a
    // stored one, and only after the user agrees (Ask).
    DeleteCheck delete_check() const;
    // Deletes the selected stored profile and selects the first remaining
    // one ("default" when none remains).
    Outcome delete_profile();

    // The expansions Save stores from the rows on screen: triggers stripped,
    // rows with an empty trigger skipped, at most 50.
    static Pairs kept_rows(const Pairs& rows);
    // How many rows Save would leave out for the limit of 50: rows with a
    // trigger after the fiftieth such row.
    static size_t rows_over_limit(const Pairs& rows);
    // Stores kept_rows(rows) as the selected profile (making it when it is
    // not stored), writes the file and applies the engine. Ends a hold on
    // writes. When rows are over the limit, the file as it was is kept
    // first as shortkeys.json.bak (.bak.2, ... beside an earlier one); when
    // no copy can be made nothing is changed (CopyFailed).
    Outcome save(const Pairs& rows);
    // The failure of a write or copy since the last call, if any; every
    // action that fails records one, so that the window can say so.
    std::optional<Failure> take_failure();

private:
    bool write();
    bool keep_previous_file();
    void record_failure(Failure::Kind kind, const std::string& reason);
    std::string shown_path() const;           // the file, for messages
    ojson& profiles();

    std::string appdata_dir_;
    InstantEngine& engine_;
    Store store_;
    ojson data_;
    std::string cur_ = "default";
    bool hold_writes_ = false;
    std::string damaged_copy_;
    std::optional<Failure> failure_;
};

}  // namespace zorv
