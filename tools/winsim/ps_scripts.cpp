/*
 * Joins the script tables of the five areas into one list, account scripts first, built on the
 * first call and returned by reference afterwards.
 */
#include "winsim/ps_scripts.h"

namespace winsim {

const std::vector<PsScriptKind>& all_ps_script_kinds() {
    static const std::vector<PsScriptKind> kinds = [] {
        std::vector<PsScriptKind> all;
        for (auto table : {account_scripts, remove_rename_scripts, create_scripts, desktop_scripts, launch_scripts}) {
            std::vector<PsScriptKind> part = table();
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    }();
    return kinds;
}

}  // namespace winsim
