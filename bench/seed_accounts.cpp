// Adds accounts to the sandbox, made through the program's own creation
// commands with the demo password "demo123": COUNT accounts named
// bench_acct_NN (alternately RuneLite and Jagex), or the accounts named.
// Usage: seed_accounts APPDATA_DIR COUNT | NAME...   (ZORV_SANDBOX and ZORV_WINSIM set)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "accounts/account_types.h"
#include "accounts/create_account.h"
#include "platform/command_runner.h"

namespace {

std::vector<std::string> names_from(int argc, char** argv) {
    std::vector<std::string> names;
    const std::string first = argv[2];
    if (first.find_first_not_of("0123456789") == std::string::npos) {
        for (int i = 1; i <= std::atoi(first.c_str()); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "bench_acct_%02d", i);
            names.push_back(name);
        }
        return names;
    }
    for (int i = 2; i < argc; ++i) names.push_back(argv[i]);
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: seed_accounts APPDATA_DIR COUNT | NAME...\n");
        return 2;
    }
    const zorv::AccountTypeStore store(argv[1]);
    auto runner = zorv::make_system_runner();
    int i = 0;
    for (const std::string& name : names_from(argc, argv)) {
        if (!runner->run(zorv::create_user_command(name, "demo123")).ok() ||
            !runner->run(zorv::hide_from_sign_in_command(name)).ok()) {
            std::fprintf(stderr, "seed_accounts: creating %s failed\n", name.c_str());
            return 1;
        }
        store.save_account_type(name, ++i % 2 ? "RuneLite" : "Jagex");
    }
    return 0;
}
