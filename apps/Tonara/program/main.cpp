// Tonara, without a screen: the application's models and graph control, steered by commands on its standard input.
//
//     TONARA_SETTINGS_DIR=/tmp/s Tonara          # then type "sources", "volume com.example.player 0.5", "quit"
//
// Its sources are the applications whose processes play; on the shipped world none has a process, and
// `tonara-demo --by-hand` runs it there with a stand-in process for each.
// It runs until "quit", the end of its input, SIGTERM, SIGINT or SIGHUP, and writes the arrangement before it ends.
// TNHeadlessCommand's table lists the commands ("help" prints it); each gets its answer on standard output.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "MWErrorWindow.h"
#include "StatusButtonAlternateMenu.h"
#include "TNAppController.h"
#include "TNApplication.h"
#include "TNHeadlessCommand.h"
#include "TNHeadlessSession.h"
#include "platform/AppKit/Application.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Notify/NotifyBus.h"
#include "platform/System/Privacy.h"

namespace {

constexpr const char* kUsage = "usage: Tonara [--help]\n"
                               "  Runs the application's models and graph control without a screen, reading one command a line\n"
                               "  on standard input and answering each on standard output, until quit or the end of the input.\n"
                               "  The models file is the one of TONARA_SETTINGS_DIR when it is set. Its sources are the\n"
                               "  applications whose processes play, each process leading a process group of its own, and\n"
                               "  their levels need the daemon stand-in (orbaudiod) running: on the shipped world no process\n"
                               "  plays, and \"tonara-demo --by-hand\" runs it there with a stand-in process for each. The\n"
                               "  commands (help lists them too):\n";

void answer(const std::string& text)
{
    std::fputs((text + "\n").c_str(), stdout);
    std::fflush(stdout);
}

struct Run {
    TNHeadlessSession session;
    bool ending = false;

    // Main thread. The application ends as it would from its menu: its controller writes the arrangement.
    void quit()
    {
        if (ending)
            return;
        ending = true;
        platform::appkit::Application& application = platform::appkit::Application::shared();
        const size_t alertsBefore = application.alerts().size();
        application.terminate();
        // Nobody is there to read the alerts quitting raised: each was answered with its first button, and its
        // title is said here.
        const std::vector<platform::appkit::AlertRecord> alerts = application.alerts();
        for (size_t index = alertsBefore; index < alerts.size(); ++index)
            std::fprintf(stderr, "Tonara: alert \"%s\" answered \"%s\"\n", alerts[index].messageText.c_str(),
                alerts[index].buttons.empty() ? "OK" : alerts[index].buttons.front().c_str());
    }
};

void perform(Run* run, const std::string& line)
{
    platform::Result<TNHeadlessCommand> command = TNHeadlessCommand::parse(line);
    if (!command) {
        platform::dispatch::RunLoop::main().perform([reason = command.error().message] { answer("error " + reason); },
            platform::dispatch::RunLoop::kDefaultMode);
        return;
    }
    // In the default mode alone: a command that waits for tasks serves the main queue meanwhile, and the next command waits.
    platform::dispatch::RunLoop::main().perform([run, command = *command] {
        if (run->ending)
            return;
        answer(run->session.perform(command));
        if (command.kind == TNHeadlessCommand::Kind::quit)
            run->quit();
    }, platform::dispatch::RunLoop::kDefaultMode);
}

void refuse(const char* reason)
{
    platform::dispatch::RunLoop::main().perform([reason] { answer(std::string("error ") + reason); }, platform::dispatch::RunLoop::kDefaultMode);
}

// The commands, a line at a time, by their bytes: a line that holds a NUL, or is longer than a command may be, is
// refused whole. Lines are performed on the main thread in order; the end of the input quits as "quit" does.
void readCommands(Run* run)
{
    std::string pending;
    bool overlong = false;
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        pending.append(chunk, size_t(got));
        size_t start = 0;
        for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string line = pending.substr(start, end - start);
            if (overlong) {
                overlong = false;
                refuse("line too long");
                continue;
            }
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.find('\0') != std::string::npos) {
                refuse("a line holds a NUL byte, which no command does");
                continue;
            }
            perform(run, line);
            if (line == "quit")
                return;
        }
        pending.erase(0, start);
        // The rest of an overlong line is dropped as it comes: only its end is looked for.
        if (pending.size() > TNHeadlessCommand::kMaximumLineLength + 1) {
            overlong = true;
            pending.clear();
        }
    }
    if (overlong)
        refuse("line too long");
    else if (!pending.empty() && pending.find('\0') != std::string::npos)
        refuse("a line holds a NUL byte, which no command does");
    else if (!pending.empty())
        perform(run, pending);
    platform::dispatch::RunLoop::main().perform([run] { run->quit(); }, platform::dispatch::RunLoop::kDefaultMode);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        std::fputs(TNHeadlessCommand::helpText().c_str(), stdout);
        return 0;
    }
    if (argc != 1) {
        std::fprintf(stderr, "Tonara: unknown argument \"%s\"; it takes none but --help\n", argv[1]);
        return 2;
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Nobody is there to answer the capture prompt: the person who started the run has granted it.
    platform::system::Privacy::shared().setDecision("kTCCServiceAudioCapture", platform::system::Privacy::Decision::Granted);

    installApplicationMenus();
    TNRegisterAppControllerClass();
    TNRegisterApplicationClass();
    // The application object of the bundle's principal class makes the controller.
    TNAppController* controller = TNAppController::shared();
    if (!controller) {
        std::fputs("Tonara: the application controller could not be made\n", stderr);
        return 1;
    }
    // Lives with the process: queue threads reach the models until it ends.
    static Run* const run = new Run;
    controller->setWelcomeHandler([] {
        // No error window is seen in this run: what the start found wrong (a settings file set aside, a file or
        // folder in the way) is said at once, each with its path and reason.
        for (const auto& token : MWErrorWindow::shared()->tokens())
            std::fprintf(stderr, "Tonara: %s\n", token->error().message.c_str());
        answer("ready");
        std::thread(readCommands, run).detach();
    });
    platform::appkit::Application::shared().setTerminateHook([] { platform::dispatch::RunLoop::main().stop(); });
    std::thread([signals] {
        int received = 0;
        sigwait(&signals, &received);
        platform::dispatch::RunLoop::main().perform([] { run->quit(); });
    }).detach();
    (void)platform::appkit::applicationMain(argc, argv);
    std::fflush(stdout);
    int status = 0;
    if (const auto& failed = controller->terminationError()) {
        std::fprintf(stderr, "Tonara: %s\n", failed->message.c_str());
        status = 1;
    }
    // Threads of graph control and the audio system still run: no destructor may race them. The exit that
    // skips them skips the exit handlers too, so the notification sockets go first.
    platform::notify::removeObserverSockets();
    ::_exit(status);
}
