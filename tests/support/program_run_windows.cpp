/*
 * Starts the program under test through the Win32 process API and gathers what it did into an
 * Outcome. runProgram turns the arguments into one quoted command line and the environment changes
 * into a block, then opens the standard streams as inheritable handles that the child receives at
 * creation. It waits for the child to end or for the time limit to pass. Only after that are the
 * capture files read back, and they are deleted last along with the private home folder.
 */
#include <windows.h>

#include <cwctype>

#include "program_run.h"
#include "system/windows/wide_text.h"

namespace testrun {

namespace {
// One argument quoted as the C runtime's command-line parser reads it back.
std::wstring quoted(const std::wstring& arg) {
    // An empty argument has to be quoted too, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    size_t slashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        // Backslashes are special only before a quote, so a run of them is held back until the
        // next character is known. One backslash followed by a quote becomes three and the quote;
        // before any other character the run is copied unchanged.
        out.append(c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
        slashes = 0;
        out += c;
    }
    // The closing quote follows, so trailing backslashes are doubled to keep them from escaping
    // it.
    out.append(2 * slashes, L'\\');
    return out + L"\"";
}

HANDLE inheritable(const fs::path& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// This process's environment with `changes` made (an empty value removes the name), as
// the sorted block CreateProcessW takes.
std::wstring environmentWith(const std::map<std::string, std::string>& changes) {
    std::map<std::wstring, std::wstring> vars;  // names compared as Windows does: any case
    auto key = [](std::wstring name) {
        for (auto& c : name) c = towupper(c);
        return name;
    };
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* p = block; *p; p += wcslen(p) + 1) {
            const std::wstring entry = p;
            // The search starts at 1 because Windows keeps entries whose names begin with an
            // equals sign, such as "=C:=C:\dir".
            const size_t eq = entry.find(L'=', 1);
            if (eq == std::wstring::npos) continue;
            vars[key(entry.substr(0, eq))] = entry;
        }
        FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : changes) {
        const std::wstring wname = wide_text::wide(name);
        if (value.empty()) vars.erase(key(wname));
        else vars[key(wname)] = wname + L"=" + wide_text::wide(value);
    }
    std::wstring out;
    for (const auto& [k, entry] : vars) out += entry + L'\0';
    // Each entry ends in a null; this extra one ends the block.
    return out + L'\0';
}
}  // namespace

Outcome runProgram(const fs::path& dir, const std::vector<std::string>& args, const RunOptions& how,
                   const std::function<void(pid_t)>& whileRunning) {
    const fs::path outPath = dir.wstring() + L".out", errPath = dir.wstring() + L".err";
    const fs::path home = dir.wstring() + L".home";
    // The program's path as this system names it (a path from the build machine gets its
    // drive).
    const fs::path program = fs::absolute(fs::path(CAVEFLYER_BINARY));
    std::wstring commandLine = quoted(program.wstring());
    for (const auto& a : args) commandLine += L" " + quoted(wide_text::wide(a));

    std::map<std::string, std::string> env = {{"HOME", wide_text::utf8(home.wstring())},
                                              {"XDG_CONFIG_HOME", wide_text::utf8((home / ".config").wstring())},
                                              {"APPDATA", wide_text::utf8((home / "AppData").wstring())}};
    // Applied after the defaults, so a caller can replace even HOME.
    for (const auto& [name, value] : how.env) env[name] = value;
    std::wstring block = environmentWith(env);

    const HANDLE in = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
    const HANDLE out = !how.stdoutPath.empty() ? inheritable(wide_text::wide(how.stdoutPath), GENERIC_WRITE, OPEN_EXISTING)
                       : how.keepOutput        ? inheritable(outPath, GENERIC_WRITE, CREATE_ALWAYS)
                                               : inheritable(L"NUL", GENERIC_WRITE, OPEN_EXISTING);
    const HANDLE err = inheritable(errPath, GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    Outcome r;
    // CreateProcessW may write into the command line, hence the mutable buffer. The handles reach
    // the child only because inheritance is TRUE here as well as in their security attributes.
    const bool started = in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
                         CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, block.data(), dir.c_str(),
                                        &startup, &process);
    // Read before the CloseHandle calls, which could overwrite it.
    const DWORD startError = started ? 0 : GetLastError();
    for (const HANDLE h : {in, out, err})
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (started) {
        // The open process handle keeps this id from being reused during the callback.
        if (whileRunning) whileRunning(static_cast<pid_t>(process.dwProcessId));
        const DWORD limit = how.timeLimit ? how.timeLimit * 1000 : INFINITE;
        if (WaitForSingleObject(process.hProcess, limit) == WAIT_TIMEOUT) {
            TerminateProcess(process.hProcess, 1);
            // Termination is asynchronous, so this waits until the process is really gone; status
            // stays -1.
            WaitForSingleObject(process.hProcess, INFINITE);
        } else {
            DWORD code = 0;
            // Crash codes come out negative: 0xC0000005 becomes -1073741819.
            if (GetExitCodeProcess(process.hProcess, &code)) r.status = static_cast<int>(code);
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    if (how.keepOutput && how.stdoutPath.empty()) r.out = readFile(outPath);
    r.err = readFile(errPath);
    // A failure to start says why, in place of what the program would have said.
    if (!started) r.err = "the test could not start " + program.string() + ": " + wide_text::errorText(startError) + "\n";
    // With an error code, removal does not throw, for instance when standard output was never
    // captured and outPath does not exist.
    std::error_code ignored;
    fs::remove(outPath, ignored);
    fs::remove(errPath, ignored);
    fs::remove_all(home, ignored);
    return r;
}

}  // namespace testrun
