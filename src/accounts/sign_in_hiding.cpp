#include "accounts/sign_in_hiding.h"

#include "core/system_tools.h"

namespace zorv {

namespace {

Command reg_command(std::vector<std::string> args) {
    Command c = system_tool_command("reg.exe", std::move(args));
    c.capture = false;
    return c;
}

}  // namespace

Command reg_add_hiding_value(const std::string& user_name) {
    return reg_command({"add", kSignInHidingKey, "/v", user_name, "/t", "REG_DWORD", "/d", "0", "/f"});
}

Command reg_delete_hiding_value(const std::string& user_name) {
    return reg_command({"delete", kSignInHidingKey, "/v", user_name, "/f"});
}

}  // namespace zorv
