// A program of its own holding the X11 keyboard facility, for the tests of
// what a run leaves mapped when it ends: it starts listening, makes the
// characters of its first argument typeable (spare keycodes mapped for
// those off the layout), says "ready" and then, with "wait", waits to be
// ended by a signal, or with "exit" leaves through exit() while the facility
// is still alive.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/keyboard.h"
#include "platform/utf8.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    auto kb = zorv::make_system_keyboard();
    if (!kb->available()) return 3;
    if (!kb->install([](const zorv::KeyEvent&) {})) return 4;
    kb->prepare(zorv::utf8_to_u32(argv[1]), {});
    std::printf("ready\n");
    std::fflush(stdout);
    if (std::strcmp(argv[2], "exit") == 0) {
        kb.release();  // as the program's own facility, never destroyed
        std::exit(0);
    }
    for (;;) pause();
}
