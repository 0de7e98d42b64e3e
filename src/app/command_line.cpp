/*
 * Turns the argument list into options in one left-to-right pass and supplies the usage text. The
 * first mistake sets the error and returns at once, so options read before it stay filled in and a
 * caller must check the error before acting on them.
 */
#include "app/command_line.h"

namespace zorv {

CommandLineOptions parse_command_line(const std::vector<std::string>& args) {
    CommandLineOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h" || a == "/?") {
            o.help = true;
        } else if (a == "--launch" || a.rfind("--launch=", 0) == 0) {
            std::string name;
            if (a == "--launch") {
                if (i + 1 >= args.size()) {
                    o.error = "--launch needs an account name";
                    return o;
                }
                // The next argument is the name whatever it looks like, and ++i keeps the loop
                // from reading it again: --launch --help asks for an account called --help.
                name = args[++i];
            } else {
                // The prefix --launch= is nine characters, so --launch=Bob gives Bob.
                name = a.substr(9);
            }
            if (o.launch) {
                o.error = "--launch may be given once";
                return o;
            }
            o.launch = name;
        } else if (a.rfind("--", 0) == 0 && a.size() > 2) {
            o.error = "unknown option '" + a + "'";
            return o;
        } else {
            // A bare -- lands here too, since the branch above wants more than two characters.
            o.rest.push_back(a);
        }
    }
    return o;
}

std::string command_line_help() {
    return "usage: zorv_launcher [--launch NAME] [--help]\n"
           "\n"
           "  --launch NAME   open the window and, once the account list has loaded, start\n"
           "                  NAME's client as a click on its row does (the password is\n"
           "                  asked for in the window; it is never given on the command line)\n"
           "  -h, --help      show this help and exit\n"
           "\n"
           "One desktop shortcut per account: zorv_launcher --launch \"Bank Mule\"\n";
}

}  // namespace zorv
