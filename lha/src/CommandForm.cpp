// The command form: an argument list parsed into a typed request, and RunCommand.
#include <cstring>

#include "ArchiverParts.h"
#include "tovra/text/Ascii.h"

namespace tovra::lha
{

// Switches come before the first operand (the archive); after it, or after "--", every argument
// is an operand, so that a file named "-x" stays a file.
bool ParseCommand(const std::vector<std::string>& args, ParsedCommand& command, std::string& reason)
{
    if (args.empty())
    {
        reason = "no command given";
        return false;
    }
    const std::string& letter = args[0];
    // The length test comes first, so "ex" is refused instead of being read as e.
    if (letter.size() != 1 || std::strchr("eEmMaA", letter[0]) == nullptr)
    {
        reason = "unknown command '" + Printable(letter) + "' (expected e, m or a)";
        return false;
    }
    // Setting bit 0x20 lowers an ASCII letter: 'E' (0x45) becomes 'e' (0x65). This holds only
    // because the test above lets nothing but letters of that set through.
    const char commandLetter = static_cast<char>(letter[0] | 0x20);
    struct MethodSwitch
    {
        const char* text;
        Method method;
    };
    static const MethodSwitch kMethodSwitches[] = {
        { "-lh0", Method::Lh0},
        { "-lh5", Method::Lh5},
        { "-lh6", Method::Lh6},
        { "-lh7", Method::Lh7},
        {"-mlh0", Method::Lh0},
        {"-mlh5", Method::Lh5},
        {"-mlh6", Method::Lh6},
        {"-mlh7", Method::Lh7},
    };
    // Used when no method switch is given. The loop overwrites it at each match, so with "-lh6
    // -lh7" the last one wins.
    Method method = Method::Lh5;
    std::vector<std::string> operands;
    // Once false it stays false: "a x.lzh -lh6" packs a file named "-lh6" with the default method.
    bool bSwitches = true;
    for (std::size_t i = 1; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        // Only the first "--" is dropped; a second one is an operand.
        if (bSwitches && arg == "--")
        {
            bSwitches = false;
            continue;
        }
        // An empty argument counts as an operand, and the test for it must precede the look at
        // arg[0]. A lone "-" is taken for a switch and refused as unknown.
        if (!bSwitches || arg.empty() || arg[0] != '-')
        {
            bSwitches = false;
            operands.push_back(arg);
            continue;
        }
        // Switches of the job's command lines that change nothing here.
        if (text::EqualsIgnoringCase(arg, "-mc") || text::EqualsIgnoringCase(arg, "-n1") ||
            text::EqualsIgnoringCase(arg, "-jse2"))
        {
            continue;
        }
        bool bKnown = false;
        for (const MethodSwitch& known : kMethodSwitches)
        {
            if (text::EqualsIgnoringCase(arg, known.text))
            {
                method = known.method;
                bKnown = true;
            }
        }
        if (!bKnown)
        {
            reason = "unknown switch '" + Printable(arg) + "'";
            return false;
        }
    }
    if (commandLetter == 'e')
    {
        // Method switches are accepted with e as well, but the extract request does not carry
        // them.
        if (operands.size() < 2)
        {
            reason = "e needs an archive and a folder";
            return false;
        }
        // `command` is first written here or in the pack branch, after the last check, so a failed
        // parse leaves it untouched.
        command.kind              = ParsedCommand::Kind::Extract;
        command.extract.archive   = operands[0];
        command.extract.folder    = operands[1];
        // With exactly two operands the list of patterns is empty.
        command.extract.patterns  = std::vector<std::string>(operands.begin() + 2, operands.end());
        command.extract.overwrite = true;
        return true;
    }
    if (operands.empty())
    {
        reason = std::string(1, commandLetter) + " needs an archive";
        return false;
    }
    command.kind           = ParsedCommand::Kind::Pack;
    command.pack.archive   = operands[0];
    // May be empty: an archive alone passes the parser, and Pack receives no files.
    command.pack.files     = std::vector<std::string>(operands.begin() + 1, operands.end());
    command.pack.method    = method;
    // The only difference between a and m in the request.
    command.pack.moveFiles = commandLetter == 'm';
    return true;
}

CommandResult IArchiver::RunCommand(const std::vector<std::string>& args, const CommandHooks* hooks)
{
    ParsedCommand command;
    std::string reason;
    // A parse failure becomes an ordinary result, so neither Extract nor Pack runs on a half-read
    // command.
    if (!ParseCommand(args, command, reason))
    {
        CommandResult result;
        result.error = reason;
        FinishResult(result);
        return result;
    }
    return command.kind == ParsedCommand::Kind::Extract ? Extract(command.extract, hooks)
                                                        : Pack(command.pack, hooks);
}

} // namespace tovra::lha
