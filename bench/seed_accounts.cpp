// Adds accounts to the sandbox for measuring with many rows: COUNT users
// named bench_acct_NN, made through the program's own creation commands
// (alternately Jagex and RuneLite accounts), with the demo password.
// Usage: seed_accounts COUNT APPDATA_DIR   (ZORV_SANDBOX and ZORV_WINSIM set)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "accounts/account_types.h"
#include "accounts/create_account.h"
#include "platform/command_runner.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: seed_accounts COUNT APPDATA_DIR\n");
        return 2;
    }
    const int count = std::atoi(argv[1]);
    const zorv::AccountTypeStore store(argv[2]);
    auto runner = zorv::make_system_runner();
    for (int i = 1; i <= count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "bench_acct_%02d", i);
        if (!runner->run(zorv::create_user_command(name, "demo123")).ok() ||
            !runner->run(zorv::hide_from_sign_in_command(name)).ok()) {
            std::fprintf(stderr, "seed_accounts: creating %s failed\n", name);
            return 1;
        }
        store.save_account_type(name, i % 2 ? "RuneLite" : "Jagex");
    }
    return 0;
}
