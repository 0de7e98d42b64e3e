// The program's one Application object: it owns the program's state (the
// command runner, the guard, the last accepted password, the launch context,
// the expansion engine, the workers' UI port, the pending --launch request
// and the main window) and hands each feature what it needs. main() makes
// one; tests build features with the builders of feature_deps.h instead.
#pragma once

#include <future>
#include <memory>
#include <optional>
#include <string>

#include <QPointer>

#include "accounts/powershell_check.h"
#include "addons/instant_engine.h"
#include "app/command_line.h"
#include "app/launch_by_name.h"
#include "app/main_window.h"
#include "app/single_instance_qt.h"
#include "core/credentials.h"
#include "guard/alert_sender.h"
#include "guard/guard_loop.h"
#include "launch/unfinished_setups.h"
#include "platform/clipboard.h"

namespace zorv {

class Application {
public:
    // Needs the QApplication. appdata_dir: the application-data folder.
    explicit Application(std::string appdata_dir);
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The whole run: the single-instance claim, the window, the event loop.
    // Returns the process's exit code. The Application must outlive every
    // worker: the program ends with _Exit and never destroys it.
    int run(const CommandLineOptions& options);

private:
    // An exit code when this start ends here (handed over, no answer).
    std::optional<int> claim_instance();
    void make_services();
    // False, after an error box, when a packaged image is missing.
    bool build_window(std::future<Result<DecodedWindowImages>>& decoded);
    MainWindowDeps window_deps();
    void wire_launches();
    void wire_launch_requests(const CommandLineOptions& options);
    void wire_rows_built();
    // A --launch NAME of this start or a later one, once the rows are there.
    void launch_named(const std::string& name);
    SetupDeps setup_deps();
    void resume_setups();  // once, after the first listing
    void report_start_problems();   // in the log box, once it is there
    void finish_unfinished_work();  // at start, before the first listing
    // Asks PowerShell who it is, on a worker beside the first listing.
    void check_powershell_once();
    // True, after the refusal's box, when PowerShell cannot serve accounts.
    bool powershell_refuses();

    // What the window's buttons and rows start.
    RowActions rows();
    void reload_list();
    void create_account();
    void remove_accounts();
    void rename_account(const std::string& user);
    void dink_imports(const std::string& user);  // on a background worker
    void open_screenshots(const std::string& user);

    std::string appdata_dir_;
    SingleInstance instance_;
    PackageDirs dirs_;
    InstallSettings settings_;
    std::string settings_note_;  // the log line about a damaged settings file
    std::shared_ptr<CommandRunner> runner_;
    std::unique_ptr<ClipboardAccess> clipboard_;
    std::unique_ptr<InstantEngine> engine_;  // created switched off
    std::unique_ptr<AlertSender> alerts_;    // the guard's alerts, one after the other
    std::unique_ptr<GuardSystem> guards_;    // its threads are never waited for
    std::unique_ptr<UnfinishedSetups> setups_;
    bool setups_resumed_ = false;
    bool unguarded_ = false;  // running without the instance lock
    LastCredentials credentials_;
    PowerShellGate powershell_;
    LaunchContext launch_;
    PendingLaunch pending_;
    QPointer<MainWindow> window_;
    // The launch and import workers may outlive the window by a moment at
    // exit: their port lives as long as the process and lets go of the window
    // and its log box when they are gone.
    std::unique_ptr<QtUiPort> worker_ui_;
};

}  // namespace zorv
