#include "platform/process.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {
// What the two forked processes tell the launcher through a close-on-exec pipe: the grandchild's
// id from the middle process, and an error number from whichever step failed. A pipe that closes
// without an error record means the program replaced the grandchild, i.e. it started.
struct Report {
    char kind; // 'P': pid, 'E': error
    int value;
};

void WriteReport(int fd, char kind, int value)
{
    const Report r{kind, value};
    const char *p = reinterpret_cast<const char *>(&r);
    std::size_t left = sizeof r;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        left -= std::size_t(n);
    }
}
} // namespace

int StartDetachedProcess(const QString &program, const QStringList &arguments, const QString &workingDirectory,
                         qint64 *pid)
{
    // Everything the children need is prepared here: after fork only async-signal-safe calls.
    const QByteArray path = QFile::encodeName(program);
    const QByteArray folder = QFile::encodeName(workingDirectory);
    std::vector<QByteArray> argStore;
    argStore.reserve(std::size_t(arguments.size()) + 1);
    argStore.push_back(path);
    for (const QString &a : arguments)
        argStore.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return errno;
    const pid_t middle = ::fork();
    if (middle < 0) {
        const int e = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        return e;
    }
    if (middle == 0) {
        ::close(fds[0]);
        ::setsid();
        const pid_t child = ::fork();
        if (child < 0) {
            WriteReport(fds[1], 'E', errno);
            ::_exit(1);
        }
        if (child == 0) {
            // The program starts with the signal state a fresh process has, whatever the
            // launcher's threads blocked or ignored.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            struct sigaction dfl {};
            dfl.sa_handler = SIG_DFL;
            ::sigaction(SIGPIPE, &dfl, nullptr);
            if (!folder.isEmpty() && ::chdir(folder.constData()) != 0) {
                WriteReport(fds[1], 'E', errno);
                ::_exit(127);
            }
            ::execv(argv[0], argv.data());
            WriteReport(fds[1], 'E', errno);
            ::_exit(127);
        }
        WriteReport(fds[1], 'P', int(child));
        ::_exit(0);
    }
    ::close(fds[1]);
    // The middle process ends at once; reap it so it leaves no zombie behind.
    while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    qint64 started = -1;
    int error = 0;
    Report r{};
    for (;;) {
        const ssize_t n = ::read(fds[0], &r, sizeof r);
        if (n < 0 && errno == EINTR)
            continue;
        if (n != ssize_t(sizeof r))
            break;
        if (r.kind == 'P')
            started = r.value;
        else if (r.kind == 'E')
            error = r.value;
    }
    ::close(fds[0]);
    if (error == 0 && started <= 0)
        error = ECHILD; // the middle process died before it could report
    if (error != 0)
        return error;
    if (pid)
        *pid = started;
    return 0;
}

int RunHiddenScript(const QString &script, const QString &workingDirectory, qint64 *pid)
{
    return StartDetachedProcess(QStringLiteral("/bin/sh"), {script}, workingDirectory, pid);
}

QString SystemErrorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace platform
