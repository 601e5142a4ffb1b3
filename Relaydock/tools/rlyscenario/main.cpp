// rlyscenario: plays a JSON script of receivers, path, sleep and probe events through the network device list.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "ScenarioPlayer.h"
#include "ScenarioScript.h"

int main(int argc, char** argv)
{
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs("usage: rlyscenario SCRIPT.json\n"
                   "  Plays the script's receivers, path, sleep and probe events through the network device list\n"
                   "  and prints what the list shows after each.\n",
            stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "rlyscenario: %s; try --help\n", argc < 2 ? "no script given" : "one script only");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "rlyscenario: cannot read %s\n", argv[1]);
        return 2;
    }
    std::string text;
    text.resize(relaydock_scenario::kMaxScriptBytes + 1);
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(file.gcount()));
    auto script = relaydock_scenario::readScript(text);
    if (!script) {
        std::fprintf(stderr, "rlyscenario: %s\n", script.error().message.c_str());
        return 2;
    }
    std::fputs(relaydock_scenario::playScenario(script.value()).c_str(), stdout);
    return 0;
}
