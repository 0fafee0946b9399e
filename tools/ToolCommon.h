#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// What every razu-tool command shares: exit statuses, the one-line error
// format, printable entry names and the command-line options of a command.

enum
{
    kExitOk = 0,
    kExitFailed = 1,
    kExitUsage = 2,
};

// A command's arguments after its name: the values of its "--name value"
// options and its positional arguments, in order.
struct SToolArgs
{
    std::map<std::string, std::string> options;
    std::vector<std::string> positional;

    const std::string* Option(const std::string& name) const;
};

// Splits args into options and positional arguments; option names are the
// ones the command accepts, each taking a value ("--name value" or
// "--name=value"); "--" ends the options. On a mistake prints a usage error
// for command and answers false.
bool ParseToolArgs(const char* command, int argc, char** argv, const std::vector<std::string>& names,
                   SToolArgs& out);

// ParseToolArgs for a command that takes exactly count positional
// arguments, described by usage ("ARCHIVE INDEX"). On a mistake sets status
// to kExitUsage and answers false.
bool ParseCommandArgs(const char* command, const char* usage, size_t count, int argc, char** argv,
                      const std::vector<std::string>& names, SToolArgs& args, int& status);

// Removes every flag (an option without a value, such as "--overwrite") from
// the arguments before "--"; answers whether there was one.
bool TakeFlag(int& argc, char** argv, const char* flag);

// The option naming a file whose first line is the archive's password.
extern const char kPasswordFile[];

// "razu-tool: <message>" on standard error, then the hint to --help; answers
// kExitUsage.
int UsageError(const std::string& message);

// "razu-tool: <file>: <message>" on standard error.
void ReportError(const std::string& file, const std::string& message);

// The cause of a failure in words with its code: "CRC mismatch (code 24)".
std::string CodeText(int code);

// "entry 3 'p03.jpg'" for messages.
std::string EntryLabel(int index, const wchar_t* name);

// A wide entry name as UTF-8 for the terminal: the folder separator shown as
// '/', control characters and bytes that were not UTF-8 as '?', so that a
// name cannot break a line or send terminal commands.
std::string PrintableName(const wchar_t* name);

// "12.3 MiB" and the like.
std::string HumanSize(uint64_t bytes);
