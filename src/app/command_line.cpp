#include "app/command_line.h"

namespace zorv {

namespace {

// An option with a value, "--name VALUE" or "--name=VALUE", given at most
// once. True when args[i] is that option (i then at its value); error set
// when it cannot be read.
bool take_value(const std::vector<std::string>& args, size_t& i, const std::string& name,
                std::optional<std::string>& value, std::string& error) {
    const std::string& a = args[i];
    if (a != name && a.rfind(name + "=", 0) != 0) return false;
    std::string v;
    if (a == name) {
        if (i + 1 >= args.size()) {
            error = name + " needs an account name";
            return true;
        }
        v = args[++i];
    } else {
        v = a.substr(name.size() + 1);
    }
    if (value) {
        error = name + " may be given once";
        return true;
    }
    value = v;
    return true;
}

}  // namespace

CommandLineOptions parse_command_line(const std::vector<std::string>& args) {
    CommandLineOptions o;
    for (size_t i = 0; i < args.size() && o.error.empty(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h" || a == "/?") {
            o.help = true;
        } else if (a == "--test-alert") {
            o.test_alert = true;
        } else if (take_value(args, i, "--launch", o.launch, o.error) ||
                   take_value(args, i, "--create-shortcut", o.create_shortcut, o.error)) {
            continue;
        } else if (a.rfind("--", 0) == 0 && a.size() > 2) {
            o.error = "unknown option '" + a + "'";
        } else {
            o.rest.push_back(a);
        }
    }
    return o;
}

std::string command_line_help() {
    return "usage: zorv_launcher [--launch NAME] [--create-shortcut NAME] [--test-alert] [--help]\n"
           "\n"
           "  --launch NAME           open the window and, once the account list has loaded,\n"
           "                          start NAME's client as a click on its row does (the\n"
           "                          password is asked for in the window; it is never given\n"
           "                          on the command line)\n"
           "  --create-shortcut NAME  put a shortcut \"NAME\" on the desktop that starts this\n"
           "                          program with --launch NAME, and exit\n"
           "  --test-alert            post \"Zorv Launcher test alert\" to the configured\n"
           "                          webhook, say what came back, and exit\n"
           "  -h, --help              show this help and exit\n"
           "\n"
           "One desktop shortcut per account: zorv_launcher --create-shortcut \"Bank Mule\"\n";
}

}  // namespace zorv
