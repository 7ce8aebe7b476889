// SPDX-License-Identifier: BSD-2-Clause
#include "help_format.h"

#include <cctype>
#include <memory>
#include <utility>
#include <vector>

#include "parse_args.h"

namespace kovrand::tool {

namespace {

// One instance serves the whole command tree, so it holds only the shell flag, and its methods
// decide everything else from the option or command they are given.
class CToolFormatter : public CLI::Formatter {
public:
    explicit CToolFormatter(bool bShell) : m_bShell(bShell)
    {
        // Both the singular and the plural label become COMMAND, so the usage line reads the same
        // whether a command takes one subcommand or several.
        label("Positionals", "Arguments");
        label("SUBCOMMAND", "COMMAND");
        label("SUBCOMMANDS", "COMMAND");
        column_width(26);
    }

    // "--size N", "--virtual FILE ...": the value's name, nothing of the
    // parser's types, ranges or exclusions (the description says those).
    std::string make_option_opts(const CLI::Option *pOption) const override
    {
        const std::string strValue = ValueName(pOption);
        // Positionals and flags get no value text: a positional is already shown by its name, and
        // a flag's type name is empty.
        if (pOption->get_positional() || strValue.empty())
            return {};
        std::string strOpts = " " + strValue;
        // The parser library marks an option without an upper limit on its values with this
        // maximum.
        if (pOption->get_expected_max() == CLI::detail::expected_max_vector_size)
            strOpts += " ...";
        return strOpts;
    }

    std::string make_option_desc(const CLI::Option *pOption) const override
    {
        std::string strDesc = pOption->get_description();
        const std::string strDefault = pOption->get_default_str();
        // A description that already speaks of a default is left alone, so the value isn't told
        // twice.
        if (strDefault.empty() || strDesc.find("default") != std::string::npos)
            return strDesc;
        // "(1-15)" and the default become one note: "(1-15, default 5)".
        if (!strDesc.empty() && strDesc.back() == ')')
            return strDesc.insert(strDesc.size() - 1, ", default " + strDefault);
        // Without a closing bracket to extend, the default gets a note of its own: "block size"
        // with 5 becomes "block size (default 5)".
        return strDesc + " (default " + strDefault + ")";
    }

    std::string make_usage(const CLI::App *pApp, std::string strName) const override
    {
        // Only the shell's top level has this text. Commands inside the shell, and everything
        // outside it, use the library's usage line.
        if (m_bShell && pApp->get_parent() == nullptr)
            return "Type a command with its arguments, one a line; \"help COMMAND\" tells more of "
                   "one.\n";
        return CLI::Formatter::make_usage(pApp, std::move(strName));
    }

private:
    static std::string ValueName(const CLI::Option *pOption)
    {
        // Validators add their own text after a colon, so "UINT:INT in [1 - 15]" is cut to "UINT"
        // and shown as N. Without a colon the whole name is kept.
        std::string strType = pOption->get_type_name();
        strType = strType.substr(0, strType.find(':'));
        if (strType == "INT" || strType == "UINT" || strType == "FLOAT" || strType == "NUMBER")
            return "N";
        if (strType == "TEXT")
            return TextValueName(pOption->get_name(false, true));
        return strType; // empty for a flag
    }

    // A text option's value by what it is, as the manual page names it.
    static std::string TextValueName(const std::string &strLongName)
    {
        static const std::pair<const char *, const char *> s_aNames[] = {
            {"--in", "FILE"},   {"--out", "FILE"},     {"--hex", "HEX"},   {"--iv", "HEX"},
            {"--mode", "MODE"}, {"--padding", "RULE"}, {"--guid", "GUID"},
        };
        // Names are compared whole, so a longer name that merely starts with "--in" isn't taken
        // for it. An option missing from the table is shown as TEXT.
        for (const auto &[szName, szValue] : s_aNames)
            if (strLongName == szName)
                return szValue;
        return "TEXT";
    }

    bool m_bShell;
};

// A command that takes an id or a slot says how to write one.
bool TakesId(const CLI::App &command)
{
    // Positionals are matched by the name shown in the help, options by their long name without
    // dashes. KEYFILE is matched as a prefix, so numbered or suffixed forms count too.
    for (const CLI::Option *pOption : command.get_options()) {
        const std::string strName = pOption->get_name(true, false);
        if (strName == "ID" || strName == "DIR" || strName == "SLOT" ||
            strName.rfind("KEYFILE", 0) == 0 || pOption->check_lname("dir") ||
            pOption->check_lname("slot"))
            return true;
    }
    return false;
}

// Sets up one command and then calls itself for its subcommands, with bTop true for the root
// alone.
void Polish(CLI::App &app, const std::shared_ptr<CToolFormatter> &pFormatter, bool bTop,
            bool bShell)
{
    app.formatter(pFormatter);
    app.set_help_flag("-h,--help", !bTop    ? "show this help"
                                   : bShell ? "show this help (help COMMAND: the help of one)"
                                            : "show this help (COMMAND --help: the help of one)");
    // The rule goes after any footer the command already has. Running this twice on one tree would
    // add it twice.
    if (!bTop && TakesId(app)) {
        const std::string strRule = std::string("Ids and slots: ") + kIdRule + ".";
        app.footer(app.get_footer().empty() ? strRule : app.get_footer() + "\n" + strRule);
    }
    // The empty filter asks for every registered subcommand; the call without an argument would
    // give only those found by a parse, and none has run yet when the help is set up.
    for (CLI::App *pCommand : app.get_subcommands({})) {
        pCommand->group("Commands");
        Polish(*pCommand, pFormatter, false, bShell);
    }
}

// "The following ..." becomes "the following ..."; a name ("SLOT: ...") stays.
std::string LowerFirst(std::string strText)
{
    // The second character decides: "The" has a lower-case one and is changed, while "SLOT" and
    // "--size" are not. Texts shorter than two characters stay as they are.
    if (strText.size() > 1 && std::islower(static_cast<unsigned char>(strText[1])))
        strText[0] = char(std::tolower(static_cast<unsigned char>(strText[0])));
    return strText;
}

// What follows the first ": " of a parser message, or all of it.
std::string After(const std::string &strText, const std::string &strMark)
{
    // Cuts at the first occurrence of the mark. A missing mark gives back the whole text, here and
    // in Before, so a message with unexpected wording is shown rather than lost.
    const std::size_t i = strText.find(strMark);
    return i == std::string::npos ? strText : strText.substr(i + strMark.size());
}

std::string Before(const std::string &strText, const std::string &strMark)
{
    return strText.substr(0, strText.find(strMark));
}

// "unexpected arguments 'b' 'c'": the arguments left over in the order they
// were typed (the parser's own message lists them backwards).
std::string Unexpected(const CLI::App &app, const std::string &strText)
{
    // Asks for the leftovers of the subcommands as well. If there are none to list, the argument
    // named in the parser's message is used.
    std::vector<std::string> extras = app.remaining(true);
    if (extras.empty())
        extras.push_back(After(strText, "expected: "));
    std::string strSentence = extras.size() == 1 ? "unexpected argument" : "unexpected arguments";
    for (const std::string &strArg : extras)
        strSentence += " '" + strArg + "'";
    return strSentence;
}

// Picks a sentence by the error's class and then by the wording of the library's message, so a
// change of that wording matters here. What matches no case ends at the last line with the
// parser's own text.
std::string Sentence(const CLI::App &app, const CLI::ParseError &error)
{
    const std::string strText = error.what();
    if (dynamic_cast<const CLI::ExtrasError *>(&error) != nullptr)
        return Unexpected(app, strText);
    // "--size: 1 required INT missing" becomes "--size needs a value". Other mismatches keep the
    // parser's message.
    if (dynamic_cast<const CLI::ArgumentMismatch *>(&error) != nullptr &&
        strText.find(" required ") != std::string::npos &&
        strText.find(" missing") != std::string::npos)
        return Before(strText, ":") + " needs a value";
    if (dynamic_cast<const CLI::ConversionError *>(&error) != nullptr) {
        if (strText.find("for a flag") != std::string::npos)
            return Before(strText, ":") + " takes no value";
        // "Could not convert: --size = abc" is cut at the first ": " and then at " = ", giving
        // "--size: 'abc' is not a number".
        if (strText.rfind("Could not convert: ", 0) == 0)
            return Before(After(strText, ": "), " = ") + ": '" + After(strText, " = ") +
                   "' is not a number";
    }
    // "--in excludes --hex" becomes "give --in or --hex, not both".
    if (dynamic_cast<const CLI::ExcludesError *>(&error) != nullptr)
        return "give " + Before(strText, " excludes ") + " or " + After(strText, " excludes ") +
               ", not both";
    return LowerFirst(strText);
}

} // namespace

// Call it once, after the commands are registered: a command added later would miss the grouping
// and the note on ids.
void UseToolHelp(CLI::App &app, bool bShell)
{
    Polish(app, std::make_shared<CToolFormatter>(bShell), true, bShell);
}

CLI::Validator NumberIn(std::int64_t iMin, std::int64_t iMax)
{
    // For the parser, an empty result means the value is accepted and any other text is the error.
    // The accepted text is rewritten in plain decimal, so the conversion that follows sees one
    // form only. The empty description keeps the validator out of the help.
    return CLI::Validator(
        [iMin, iMax](std::string &strText) {
            std::int64_t iValue = 0;
            std::string strWhy;
            if (!TryParseNumber(strText, iMin, iMax, iValue, strWhy))
                return strWhy;
            strText = std::to_string(iValue);
            return std::string();
        },
        "");
}

std::string ParsedCommand(const CLI::App &app)
{
    std::string strWords;
    // Follows the first parsed subcommand at each level and leaves out the root's own name. The
    // result is empty when no command was recognised.
    for (const CLI::App *pApp = &app; !pApp->get_subcommands().empty();) {
        pApp = pApp->get_subcommands().front();
        strWords += (strWords.empty() ? "" : " ") + pApp->get_name();
    }
    return strWords;
}

// An option of the tool as a whole (--index, --pin-fd) is in the tool's
// help, not in the command's.
bool IsToolOption(const CLI::App &app, const std::string &strSentence)
{
    // Only a sentence that starts with a long option and a colon can qualify, such as "--index:
    // 'x' is not a number". In "--index needs a value" there is no colon, so the whole sentence is
    // taken as the name and its spaces rule it out.
    const std::string strName = Before(strSentence, ":");
    if (strName.rfind("--", 0) != 0 || strName.find(' ') != std::string::npos ||
        app.get_option_no_throw(strName) == nullptr)
        return false;
    const CLI::App *pCommand = &app;
    while (!pCommand->get_subcommands().empty())
        pCommand = pCommand->get_subcommands().front();
    // The innermost parsed command is asked too: if it has an option of the same name, its own
    // help is the one to point to.
    return pCommand == &app || pCommand->get_option_no_throw(strName) == nullptr;
}

std::string ParseErrorText(const CLI::App &app, const CLI::ParseError &error, bool bShell)
{
    const std::string strSentence = Sentence(app, error);
    // An empty name leads to the general help, "help" in the shell or "kovr --help" outside it.
    // For encrypt-file the hints are "help encrypt-file" and "kovr encrypt-file --help".
    const std::string strCommand =
        IsToolOption(app, strSentence) ? std::string() : ParsedCommand(app);
    const std::string strSee =
        bShell ? "help" + (strCommand.empty() ? "" : " " + strCommand)
               : "kovr " + (strCommand.empty() ? "" : strCommand + " ") + "--help";
    return strSentence + " (see " + strSee + ")";
}

} // namespace kovrand::tool
