// A Windows process id as the whole program holds it: the census, the sticky
// locks, the launch and the Dink import. 0 means "none".
#pragma once

namespace zorv {

using Pid = long long;

}  // namespace zorv
