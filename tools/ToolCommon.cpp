/*
 * Helpers every razu-tool command shares: splitting a command's arguments into flags, valued
 * options and positional arguments, printing usage and error lines on standard error, and turning
 * entry names and sizes into terminal text. TakeFlag must run before ParseToolArgs, which treats
 * each name it knows as needing a value and rejects any other name. ParseCommandArgs adds the
 * check on the number of positional arguments.
 */
#include "ToolCommon.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CrateDef.h"

const char kPasswordFile[] = "--password-file";

bool TakeFlag(int& argc, char** argv, const char* flag)
{
    // Compacts argv in place, moving kept arguments down over removed flags: {"a.zip",
    // "--overwrite", "--", "--overwrite"} answers true and leaves {"a.zip", "--", "--overwrite"}
    // with argc 3, since "--" and all after it stay.
    bool found = false;
    int kept = 0;
    bool optionsEnded = false;
    for (int i = 0; i < argc; ++i) {
        optionsEnded = optionsEnded || std::strcmp(argv[i], "--") == 0;
        if (!optionsEnded && std::strcmp(argv[i], flag) == 0)
            found = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return found;
}

const std::string* SToolArgs::Option(const std::string& name) const
{
    const auto found = options.find(name);
    return found == options.end() ? nullptr : &found->second;
}

bool ParseToolArgs(const char* command, int argc, char** argv, const std::vector<std::string>& names,
                   SToolArgs& out)
{
    bool optionsEnded = false;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-", anything not starting with '-', and everything after "--" are positional;
        // the "--" itself is dropped.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            out.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // "--password-file=pw.txt" gives name "--password-file" and value "pw.txt"; without '='
        // the next argument is the value even if it starts with '-'. A repeated option keeps its
        // last value.
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        bool known = false;
        for (const std::string& n : names)
            known = known || n == name;
        if (!known) {
            UsageError(std::string(command) + ": unknown option '" + name + "'");
            return false;
        }
        if (equals != std::string::npos) {
            out.options[name] = arg.substr(equals + 1);
        } else if (i + 1 < argc) {
            out.options[name] = argv[++i];
        } else {
            UsageError(std::string(command) + ": option '" + name + "' needs a value");
            return false;
        }
    }
    return true;
}

bool ParseCommandArgs(const char* command, const char* usage, size_t count, int argc, char** argv,
                      const std::vector<std::string>& names, SToolArgs& args, int& status)
{
    // ParseToolArgs has already printed its message, so only the status is set.
    if (!ParseToolArgs(command, argc, argv, names, args)) {
        status = kExitUsage;
        return false;
    }
    if (args.positional.size() != count) {
        status = UsageError(std::string(command) + ": expects " + usage);
        return false;
    }
    return true;
}

int UsageError(const std::string& message)
{
    std::fprintf(stderr, "razu-tool: %s\nTry 'razu-tool --help'.\n", message.c_str());
    return kExitUsage;
}

void ReportError(const std::string& file, const std::string& message)
{
    // Flushed first so lines already printed come before the error when both streams reach the
    // same terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "razu-tool: %s: %s\n", file.c_str(), message.c_str());
}

std::string CodeText(int code)
{
    return std::string(CrateErrorText(code)) + " (code " + std::to_string(code) + ")";
}

std::string EntryLabel(int index, const wchar_t* name)
{
    return "entry " + std::to_string(index) + " '" + PrintableName(name) + "'";
}

std::string PrintableName(const wchar_t* name)
{
    std::string text;
    if (!name)
        return text;
    const int length = SafeWcsLen(name);
    std::wstring shown(name, length);
    for (wchar_t& c : shown) {
        if (c == L'\\')
            c = L'/';
        else if (IsControlChar(c) || (c >= kRawByteBase && c < kRawByteBase + 0x100))
            c = L'?';
    }
    // Room for four UTF-8 bytes per wide character plus the terminating zero; the resize below
    // cuts the text at that zero.
    text.resize(static_cast<size_t>(length) * 4 + 1);
    WideToNarrow(0, 0, shown.c_str(), -1, &text[0], static_cast<int>(text.size()), nullptr, nullptr);
    text.resize(std::strlen(text.c_str()));
    return text;
}


std::string HumanSize(uint64_t bytes)
{
    static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    // 1536 gives "1.5 KiB"; 1023 stays "1023 B", printed exactly; nothing is scaled past TiB.
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    if (unit == 0)
        std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
    else
        std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}
