// vantor-operator-sim: the operator's side of the launcher on 127.0.0.1, for tests and the demo.
// Prints one JSON line with its ports on stdout once everything listens, then runs until SIGTERM
// or SIGINT and stops cleanly.
#include "accounts.h"
#include "docs.h"
#include "gate.h"
#include "mirror.h"
#include "simhost.h"
#include "updatehosts.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <pthread.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace {

// Every service of the simulator, in start order. New services are added here and nowhere else.
void RegisterServices(sim::TSimHost &host)
{
    host.Add(std::make_unique<sim::TDocsService>());
    auto accounts = std::make_unique<sim::TAccountService>();
    auto gates = std::make_unique<sim::TGateService>();
    // The gates' password recovery works on the account service's accounts.
    gates->SetRecoveryHandler(
        [service = accounts.get()](const vantor::TRecoveryRequest &r) { return service->Recover(r); });
    host.Add(std::move(accounts));
    host.Add(std::move(gates));
    host.Add(std::make_unique<sim::TMirrorService>());
    host.Add(std::make_unique<sim::TUpdateHostsService>());
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            sim::TSimHost host;
            RegisterServices(host);
            std::fputs(host.Usage().c_str(), stdout);
            return 0;
        }
    }

    // Block the stop signals before any thread starts, so every thread inherits the mask and only
    // sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    sim::TSimHost host;
    RegisterServices(host);
    std::string error;
    if (!host.ParseArgs(argc, argv, error)) {
        std::fprintf(stderr, "vantor-operator-sim: %s\n%s", error.c_str(), host.Usage().c_str());
        return 2;
    }
#if defined(__linux__)
    if (host.ExitWithParent())
        prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
    if (!host.Start(error)) {
        std::fprintf(stderr, "vantor-operator-sim: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", host.StartLine().c_str());
    std::fflush(stdout);

    int sig = 0;
    sigwait(&stopSignals, &sig);
    host.Stop();
    std::fprintf(stderr, "vantor-operator-sim: stopped (signal %d)\n", sig);
    return 0;
}
