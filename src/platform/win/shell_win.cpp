/*
 * Wraps three Windows shell services: writing and reading a shortcut file, locating the current
 * user's desktop folder, and registering a program with the firewall. Each call sets up COM for
 * its own duration through a scope object, and small owners release COM interfaces and free COM
 * strings when they leave scope. Failures come back as a ShellResult or false, with a short text
 * that carries the HRESULT in hexadecimal. The firewall call first checks that the process is
 * elevated, then removes any rule naming the same program before adding its own inbound allow
 * rule.
 */
#include "platform/shell.h"

#include <QDir>

#include <windows.h>

#include <netfw.h>
#include <objbase.h>
#include <oleauto.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <vector>

namespace platform {
namespace {
// COM for the calling thread, for as long as the call needs it. A thread Qt has already set up
// (the GUI thread) keeps its own model.
class ComScope {
public:
    // CoInitializeEx succeeds, with S_FALSE, when the thread already has the same model, and fails
    // with RPC_E_CHANGED_MODE when it has another; uninitialising only after success keeps calls
    // balanced.
    ComScope() : ok_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComScope()
    {
        if (ok_)
            ::CoUninitialize();
    }
    ComScope(const ComScope &) = delete;
    ComScope &operator=(const ComScope &) = delete;

private:
    bool ok_;
};

// Holds one COM reference and releases it on destruction. out() and outVoid() hand the raw slot to
// a creating call, so they must be used only while the pointer is still empty, or the earlier
// reference would never be released.
template <typename T> class Ptr {
public:
    Ptr() = default;
    ~Ptr()
    {
        if (p_)
            p_->Release();
    }
    Ptr(const Ptr &) = delete;
    Ptr &operator=(const Ptr &) = delete;
    T **out() { return &p_; }
    void **outVoid() { return reinterpret_cast<void **>(&p_); }
    T *operator->() const { return p_; }
    T *get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T *p_ = nullptr;
};

class Bstr {
public:
    // Copies the text into a new COM string; the destructor frees it, and freeing a null string is
    // harmless.
    explicit Bstr(const QString &s) : b_(::SysAllocString(reinterpret_cast<const OLECHAR *>(s.utf16()))) {}
    Bstr() = default;
    ~Bstr() { ::SysFreeString(b_); }
    Bstr(const Bstr &) = delete;
    Bstr &operator=(const Bstr &) = delete;
    BSTR get() const { return b_; }
    BSTR *out() { return &b_; }
    // The length comes from SysStringLen, so the text is not cut at an embedded null.
    QString text() const { return b_ ? QString::fromWCharArray(b_, int(::SysStringLen(b_))) : QString(); }

private:
    BSTR b_ = nullptr;
};

QString Hresult(HRESULT hr)
{
    // The HRESULT is reinterpreted as unsigned and padded to eight digits; for example, E_FAIL
    // prints as 0x80004005 and a result of 1 as 0x00000001.
    return QStringLiteral("0x%1").arg(quint32(hr), 8, 16, QLatin1Char('0'));
}

std::wstring Native(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

// Reports false when the token cannot be opened or queried, so any such failure is treated as not
// elevated.
bool Elevated()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool ok = ::GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
    ::CloseHandle(token);
    return ok && elevation.TokenIsElevated;
}
} // namespace

ShellResult CreateShellLink(const QString &linkFile, const ShellLinkInfo &link, QString *error)
{
    // Stores the reason when a slot was given and yields Failed, so each failure path is a single
    // return.
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return ShellResult::Failed;
    };
    ComScope com;
    Ptr<IShellLinkW> shell;
    HRESULT hr = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, shell.outVoid());
    if (FAILED(hr))
        return fail(QStringLiteral("no shell link object (%1)").arg(Hresult(hr)));
    shell->SetPath(Native(link.target).c_str());
    shell->SetWorkingDirectory(Native(link.workingDirectory).c_str());
    shell->SetDescription(link.description.toStdWString().c_str());
    shell->SetIconLocation(Native(link.iconPath).c_str(), link.iconIndex);
    Ptr<IPersistFile> file;
    hr = shell->QueryInterface(IID_IPersistFile, file.outVoid());
    if (FAILED(hr))
        return fail(QStringLiteral("no persist-file interface (%1)").arg(Hresult(hr)));
    // FALSE: the saved file does not become the object's current file.
    hr = file->Save(Native(linkFile).c_str(), FALSE);
    if (FAILED(hr))
        return fail(QStringLiteral("cannot save %1 (%2)").arg(linkFile, Hresult(hr)));
    return ShellResult::Done;
}

bool ReadShellLink(const QString &linkFile, ShellLinkInfo *link)
{
    ComScope com;
    Ptr<IShellLinkW> shell;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, shell.outVoid())))
        return false;
    Ptr<IPersistFile> file;
    if (FAILED(shell->QueryInterface(IID_IPersistFile, file.outVoid())) ||
        FAILED(file->Load(Native(linkFile).c_str(), STGM_READ)))
        return false;
    // 32768 wide characters fits the longest Windows path, and the same buffer serves each field
    // in turn.
    std::vector<wchar_t> buf(32768, L'\0');
    const int size = int(buf.size());
    const auto text = [&buf] { return QString::fromWCharArray(buf.data()); };
    // SLGP_RAWPATH returns the target as stored, without expanding environment variables in it. A
    // shortcut whose target cannot be read fails the whole read.
    if (FAILED(shell->GetPath(buf.data(), size, nullptr, SLGP_RAWPATH)))
        return false;
    link->target = QDir::fromNativeSeparators(text());
    // Each later getter may fail silently; clearing the first character makes a failed field read
    // as empty instead of repeating the previous field.
    buf[0] = L'\0';
    shell->GetWorkingDirectory(buf.data(), size);
    link->workingDirectory = QDir::fromNativeSeparators(text());
    buf[0] = L'\0';
    shell->GetDescription(buf.data(), size);
    link->description = text();
    buf[0] = L'\0';
    int index = 0;
    shell->GetIconLocation(buf.data(), size, &index);
    link->iconPath = QDir::fromNativeSeparators(text());
    link->iconIndex = index;
    return true;
}

QString ShellDesktopFolder()
{
    wchar_t path[MAX_PATH + 1] = {};
    // SHGFP_TYPE_CURRENT asks for the folder's present location, including a move by the user.
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, path)))
        return QString();
    return QDir::fromNativeSeparators(QString::fromWCharArray(path));
}

ShellResult AddFirewallApplication(const QString &name, const QString &exePath, QString *detail)
{
    const auto fail = [detail](const QString &why) {
        if (detail)
            *detail = why;
        return ShellResult::Failed;
    };
    // Changing the firewall takes an elevated process; asking without it only fails.
    if (!Elevated())
        return ShellResult::NotPermitted;
    ComScope com;
    CLSID policyClass{};
    // The policy and rule classes are looked up by ProgID at run time, and a failure here means
    // the firewall COM classes are not registered.
    HRESULT hr = ::CLSIDFromProgID(L"HNetCfg.FwPolicy2", &policyClass);
    if (FAILED(hr))
        return fail(QStringLiteral("no firewall policy class (%1)").arg(Hresult(hr)));
    Ptr<INetFwPolicy2> policy;
    hr = ::CoCreateInstance(policyClass, nullptr, CLSCTX_INPROC_SERVER, __uuidof(INetFwPolicy2), policy.outVoid());
    if (FAILED(hr))
        return fail(QStringLiteral("no firewall policy (%1)").arg(Hresult(hr)));
    Ptr<INetFwRules> rules;
    hr = policy->get_Rules(rules.out());
    // A successful call can still leave no collection, so both are checked before rules is used.
    if (FAILED(hr) || !rules)
        return fail(QStringLiteral("no firewall rules (%1)").arg(Hresult(hr)));

    // An earlier registration of this program is replaced, whatever it was called.
    const QString program = QDir::toNativeSeparators(exePath);
    // Names are gathered first and removed after the enumeration ends, so the collection is not
    // changed while it is being walked.
    QStringList stale;
    Ptr<IUnknown> enumerator;
    if (SUCCEEDED(rules->get__NewEnum(enumerator.out())) && enumerator) {
        Ptr<IEnumVARIANT> items;
        if (SUCCEEDED(enumerator->QueryInterface(IID_IEnumVARIANT, items.outVoid()))) {
            VARIANT item;
            ::VariantInit(&item);
            ULONG fetched = 0;
            // Next returns S_FALSE at the end of the collection, which ends the loop.
            while (items->Next(1, &item, &fetched) == S_OK && fetched == 1) {
                if ((item.vt == VT_DISPATCH || item.vt == VT_UNKNOWN) && item.punkVal) {
                    Ptr<INetFwRule> rule;
                    if (SUCCEEDED(item.punkVal->QueryInterface(__uuidof(INetFwRule), rule.outVoid()))) {
                        Bstr app;
                        Bstr ruleName;
                        // Paths compare case-insensitively and in native form, matching how
                        // Windows treats file names; a rule whose program or name cannot be read
                        // is left alone.
                        if (SUCCEEDED(rule->get_ApplicationName(app.out())) &&
                            app.text().compare(program, Qt::CaseInsensitive) == 0 &&
                            SUCCEEDED(rule->get_Name(ruleName.out())))
                            stale << ruleName.text();
                    }
                }
                ::VariantClear(&item);
            }
        }
    }
    for (const QString &old : std::as_const(stale)) {
        Bstr n(old);
        // The result of each removal is not checked, so a rule that cannot be removed does not
        // stop the new one being added.
        rules->Remove(n.get());
    }

    CLSID ruleClass{};
    hr = ::CLSIDFromProgID(L"HNetCfg.FWRule", &ruleClass);
    if (FAILED(hr))
        return fail(QStringLiteral("no firewall rule class (%1)").arg(Hresult(hr)));
    Ptr<INetFwRule> rule;
    hr = ::CoCreateInstance(ruleClass, nullptr, CLSCTX_INPROC_SERVER, __uuidof(INetFwRule), rule.outVoid());
    if (FAILED(hr))
        return fail(QStringLiteral("no firewall rule (%1)").arg(Hresult(hr)));
    Bstr ruleName(name);
    Bstr app(program);
    rule->put_Name(ruleName.get());
    rule->put_ApplicationName(app.get());
    // The new rule allows inbound traffic for this program on every firewall profile and is
    // enabled at once.
    rule->put_Action(NET_FW_ACTION_ALLOW);
    rule->put_Direction(NET_FW_RULE_DIR_IN);
    rule->put_Profiles(NET_FW_PROFILE2_ALL);
    rule->put_Enabled(VARIANT_TRUE);
    hr = rules->Add(rule.get());
    if (FAILED(hr))
        return fail(QStringLiteral("the firewall refused the rule (%1)").arg(Hresult(hr)));
    return ShellResult::Done;
}

} // namespace platform
