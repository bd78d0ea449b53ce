#include "platform/singleinstance.h"

#include <QCryptographicHash>
#include <QMetaObject>

#include <windows.h>

namespace platform {
namespace {
constexpr wchar_t kWindowClass[] = L"TSplashForm_Login_Vantorix";

UINT RaiseMessage()
{
    static const UINT message = ::RegisterWindowMessageW(L"Vantor.RaiseSplash");
    return message;
}

std::wstring Wide(const QString &s)
{
    return s.toStdWString();
}

struct Search {
    std::wstring title;
    int found = 0;
};

BOOL CALLBACK RaiseIfOurs(HWND window, LPARAM context)
{
    auto *search = reinterpret_cast<Search *>(context);
    wchar_t className[101] = {};
    if (::GetClassNameW(window, className, 101) == 0 || wcscmp(className, kWindowClass) != 0)
        return TRUE;
    // Launchers of other titles run side by side: only the one holding this title is asked.
    const int length = ::GetWindowTextLengthW(window);
    std::wstring title(std::size_t(length) + 1, L'\0');
    title.resize(std::size_t(::GetWindowTextW(window, title.data(), length + 1)));
    if (title != search->title)
        return TRUE;
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    // The later start was begun by the user and may hand the foreground on; the owner may then
    // bring its splash window to the front itself.
    ::AllowSetForegroundWindow(owner);
    ::PostMessageW(window, RaiseMessage(), 0, 0);
    ++search->found;
    return TRUE; // the enumeration goes on to the end
}
} // namespace

struct SingleInstanceAccess {
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM w, LPARAM l)
    {
        if (message == RaiseMessage() && RaiseMessage() != 0) {
            auto *self = reinterpret_cast<SingleInstance *>(::GetWindowLongPtrW(window, GWLP_USERDATA));
            if (self && self->raise_)
                self->raise_();
            return 0;
        }
        return ::DefWindowProcW(window, message, w, l);
    }
};

SingleInstance::SingleInstance(QString name, QObject *parent) : QObject(parent), name_(std::move(name)) {}

SingleInstance::~SingleInstance()
{
    if (window_)
        ::DestroyWindow(static_cast<HWND>(window_));
    if (mutex_)
        ::CloseHandle(static_cast<HANDLE>(mutex_));
}

QString SingleInstance::SocketName(const QString &name)
{
    const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("vantor-instance-") + QString::fromLatin1(digest.left(24));
}

bool SingleInstance::AnotherIsRunning()
{
    const std::wstring name = Wide(name_);
    HANDLE existing = ::OpenMutexW(MUTEX_ALL_ACCESS, FALSE, name.c_str());
    const DWORD error = ::GetLastError();
    if (existing)
        ::CloseHandle(existing);
    if (!existing && error != ERROR_ALREADY_EXISTS)
        return false;
    Search search{name};
    ::EnumWindows(RaiseIfOurs, reinterpret_cast<LPARAM>(&search));
    return true; // with or without a window found, this start ends
}

bool SingleInstance::Claim()
{
    if (window_)
        return true;
    const std::wstring name = Wide(name_);
    if (!mutex_) {
        mutex_ = ::CreateMutexW(nullptr, FALSE, name.c_str());
        if (!mutex_)
            return false;
        // Two starts at the same instant both passed the test; the earlier keeps the window.
        if (::GetLastError() == ERROR_ALREADY_EXISTS)
            return false;
    }
    HINSTANCE module = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &SingleInstanceAccess::Proc;
    wc.hInstance = module;
    wc.lpszClassName = kWindowClass;
    if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    // Never shown: a tool window keeps it off the task bar should anything show it.
    HWND window = ::CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, name.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr,
                                    nullptr, module, nullptr);
    if (!window)
        return false;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    window_ = window;
    return true;
}

void SingleInstance::OnConnection() {}

} // namespace platform
