// SPDX-License-Identifier: BSD-2-Clause
// label and property: the token's label and its numbered properties.
#include <cstdio>

#include "commands.h"
#include "directories.h"
#include "errors.h"
#include "hex_text.h"
#include "token_properties.h"

namespace kovrand::tool {

namespace {

// Reads and writes the token's label and its numbered properties. The parser fills an options
// struct shared with the command's callback, which hands it to one of the Run functions; these
// reject bad usage, call the token and report the result twice, as a JSON object and as plain
// lines. A table of names and read sizes serves both property commands, and the decoding of a
// value is chosen by its number.
struct PROPERTY_ROW {
    std::int32_t iNumber;
    const char *szName;
    std::uint32_t uGetSize; // 0: cannot be read
};

// Looked up by number, so the order is free. RunPropertyGet decodes at fixed offsets without
// testing the length, so a read size must cover them: PROP_SPACE_INFO needs at least 8 bytes and
// PROP_TOKEN_STATUS at least 5.
constexpr PROPERTY_ROW kProperties[] = {
    {PROP_CONSTANT, "PROP_CONSTANT", 4},
    {PROP_CAPACITY, "PROP_CAPACITY", 4},
    {PROP_TOKEN_STATUS, "PROP_TOKEN_STATUS", 15},
    {PROP_DIR_NAME, "PROP_DIR_NAME", 128},
    {PROP_DIR_GUID, "PROP_DIR_GUID", 16},
    {PROP_VERSION, "PROP_VERSION", 4},
    {PROP_SERIAL, "PROP_SERIAL", 8},
    {PROP_FLAG_OFF, "PROP_FLAG_OFF", 0},
    {PROP_FLAG_ON, "PROP_FLAG_ON", 0},
    {PROP_TOKEN_VALUE, "PROP_TOKEN_VALUE", 0},
    {PROP_LABEL, "PROP_LABEL", LABEL_SIZE},
    {PROP_SPACE_INFO, "PROP_SPACE_INFO", 32},
    {PROP_INITIALIZE, "PROP_INITIALIZE", 0},
    {PROP_FREE_PROTECTED, "PROP_FREE_PROTECTED", 4},
    {PROP_FREE_OPEN, "PROP_FREE_OPEN", 4},
};

// Null for a number without a row; RunPropertyGet has to allow for that.
const PROPERTY_ROW *FindProperty(std::int32_t iNumber)
{
    for (const PROPERTY_ROW &row : kProperties)
        if (row.iNumber == iNumber)
            return &row;
    return nullptr;
}

// Little-endian, and the caller must supply at least i + 4 bytes: 10 27 00 00 gives 10000. The
// shifts are done unsigned, because a top byte of 0x80 or more would not fit a signed int.
std::int32_t Int32At(const std::vector<std::uint8_t> &data, std::size_t i)
{
    return std::int32_t(std::uint32_t(data[i]) | std::uint32_t(data[i + 1]) << 8 |
                        std::uint32_t(data[i + 2]) << 16 | std::uint32_t(data[i + 3]) << 24);
}

// Ends at the first zero or at the end of the data, so a field filled to its last byte is taken
// whole.
std::string TextUpToZero(const std::vector<std::uint8_t> &data)
{
    std::string strText;
    for (std::uint8_t b : data) {
        if (b == 0)
            break;
        strText += char(b);
    }
    return strText;
}

struct LABEL_OPTIONS {
    std::string strText;
    CLI::Option *pText = nullptr;
};

void RunLabel(const LABEL_OPTIONS &o, CSession &session, const COutput &out)
{
    KOVR_CONTEXT pContext = session.Token();
    // The count tells an empty TEXT from none: label "" writes an empty label, label alone reads
    // the present one.
    if (o.pText->count() > 0) {
        WriteLabel(pContext, o.strText);
        out.Emit(CJson::Object().Set("label", o.strText).Set("set", true));
        // Only the line for people goes through Printable; the JSON object carries the text as
        // given.
        out.Line("Label set to \"" + Printable(o.strText) + "\".");
        return;
    }
    const std::string strLabel = ReadLabel(pContext);
    out.Emit(CJson::Object().Set("label", strLabel));
    out.Line("Label: \"" + Printable(strLabel) + "\"");
}

struct PROPERTY_OPTIONS {
    int iNumber = 0;
    std::string strValue;
    CLI::Option *pValue = nullptr; // given, even as "" (an empty label)
};

void RunPropertyGet(const PROPERTY_OPTIONS &o, CSession &session, const COutput &out)
{
    // A row with read size 0 is asked for as well, with 4 bytes, so that the answer for it is also
    // the library's.
    const PROPERTY_ROW *pRow = FindProperty(o.iNumber);
    // A number without a row (2) is passed on: the library answers for it.
    const std::uint32_t uSize = pRow != nullptr && pRow->uGetSize != 0 ? pRow->uGetSize : 4;
    KOVR_CONTEXT pContext = session.Token();
    const std::vector<std::uint8_t> data = GetPropertyBytes(pContext, o.iNumber, uSize);

    CJson value;
    std::string strValue;
    // Each case sets both forms: value keeps its type for the JSON object, strValue is the text of
    // the line.
    switch (o.iNumber) {
    case PROP_CONSTANT:
    case PROP_CAPACITY:
    case PROP_FREE_PROTECTED:
    case PROP_FREE_OPEN:
        value = Int32At(data, 0);
        strValue = std::to_string(Int32At(data, 0));
        break;
    case PROP_SPACE_INFO:
        // The free space is the second 32-bit number, bytes 4 to 7; the others appear only in the
        // hex output.
        value = Int32At(data, 4);
        strValue = std::to_string(Int32At(data, 4)) + " bytes free";
        break;
    case PROP_TOKEN_STATUS:
        // The security state is the fifth byte, after the four information bytes.
        value = int(data[4]);
        strValue = "security state " + std::to_string(data[4]) + ", information bytes " +
                   ToHex(data.data(), 4);
        break;
    case PROP_DIR_NAME:
    case PROP_LABEL:
        value = TextUpToZero(data);
        strValue = "\"" + Printable(TextUpToZero(data)) + "\"";
        break;
    case PROP_DIR_GUID:
        value = GuidText(data.data());
        strValue = GuidText(data.data());
        break;
    case PROP_VERSION:
        strValue = VersionText(data.data());
        value = strValue;
        break;
    case PROP_SERIAL:
        // Its bytes, as every byte value is shown; the serial number that
        // info and list show is made from them.
        value = ToHex(data);
        strValue = ToHex(data) + " (serial number " + SerialText(pContext) + ")";
        break;
    default:
        value = ToHex(data);
        strValue = ToHex(data);
    }
    const std::string strName = pRow != nullptr ? pRow->szName : "property";
    out.Emit(CJson::Object()
                 .Set("property", o.iNumber)
                 .Set("name", strName)
                 .Set("value", value)
                 .Set("hex", ToHex(data)));
    out.Line("property " + std::to_string(o.iNumber) + " (" + strName + "): " + strValue);
    out.Line("  bytes: " + ToHex(data));
}

void RunPropertySet(const PROPERTY_OPTIONS &o, CSession &session, const COutput &out)
{
    // Usage is checked before session.Token(), so a mistaken command is turned down without asking
    // for the token. Property 13 comes first, since the general refusal below would catch it
    // without explaining how to initialise.
    if (o.iNumber == PROP_INITIALIZE)
        throw CUsageError(
            "property 13 initialises the token: use 'kovr init', which asks for the PINs");
    const bool bSettable = o.iNumber == PROP_FLAG_OFF || o.iNumber == PROP_FLAG_ON ||
                           o.iNumber == PROP_TOKEN_VALUE || o.iNumber == PROP_LABEL;
    if (!bSettable)
        throw CUsageError("property " + std::to_string(o.iNumber) +
                          " cannot be set (settable: 8, 9, 10, 11; 13 through 'kovr init')");
    const bool bNeedsValue = o.iNumber == PROP_TOKEN_VALUE || o.iNumber == PROP_LABEL;
    // Catches both mistakes: 10 or 11 without a VALUE, and 8 or 9 with one. The option's count is
    // used because "" is a value too, the one that clears the label.
    if (bNeedsValue != (o.pValue->count() != 0))
        throw CUsageError(bNeedsValue
                              ? "property set " + std::to_string(o.iNumber) + " needs a VALUE"
                              : "property set " + std::to_string(o.iNumber) + " takes no VALUE");
    KOVR_CONTEXT pContext = session.Token();
    if (o.iNumber == PROP_LABEL) {
        WriteLabel(pContext, o.strValue);
    } else {
        CDirKeeper keeper(pContext);
        KOVR_STATUS status;
        if (o.iNumber == PROP_TOKEN_VALUE) {
            std::vector<std::uint8_t> value = ParseHex(o.strValue, "VALUE");
            // Tested before the call, which is told a fixed length of 8.
            if (value.size() != 8)
                throw CUsageError("property 10 takes 8 bytes (16 hex digits)");
            status = kovr_SetProperty(pContext, o.iNumber, 0, value.data(), 8);
        } else {
            status = kovr_SetProperty(pContext, o.iNumber, 0, nullptr, 0);
        }
        Check(status, "cannot set property " + std::to_string(o.iNumber));
    }
    out.Emit(CJson::Object().Set("property", o.iNumber).Set("set", true));
    // The lookup cannot give null here: the four settable numbers all have rows.
    out.Line("property " + std::to_string(o.iNumber) + " (" + FindProperty(o.iNumber)->szName +
             ") set.");
}

} // namespace

void RegisterAdminCommands(CLI::App &app, COMMAND_SINK &sink)
{
    // The callback holds a share of the options, because it runs at parsing, after this function
    // has returned.
    auto label = std::make_shared<LABEL_OPTIONS>();
    CLI::App *pLabel =
        AddCommand(app, sink, "label", "show the token's label, or set it to TEXT",
                   [label](CSession &s, const COutput &o) { RunLabel(*label, s, o); });
    label->pText = pLabel->add_option("TEXT", label->strText, "new label, at most 32 bytes");

    CLI::App *pProperty = app.add_subcommand("property", "read or set a numbered token property");
    pProperty->require_subcommand(1);
    auto get = std::make_shared<PROPERTY_OPTIONS>();
    AddCommand(*pProperty, sink, "get", "report property N (0-15)",
               [get](CSession &s, const COutput &o) { RunPropertyGet(*get, s, o); })
        ->add_option("N", get->iNumber, "property number")
        ->required()
        ->transform(NumberIn(0, 15));
    auto set = std::make_shared<PROPERTY_OPTIONS>();
    CLI::App *pSet =
        AddCommand(*pProperty, sink, "set",
                   "set property N: 8 flag off, 9 flag on, 10 value (16 hex digits), "
                   "11 label",
                   [set](CSession &s, const COutput &o) { RunPropertySet(*set, s, o); });
    // Wider than the range of get, so that a number such as 20 parses and meets the refusal in
    // RunPropertySet that lists the settable ones.
    pSet->add_option("N", set->iNumber, "property number")->required()->transform(NumberIn(0, 255));
    set->pValue = pSet->add_option("VALUE", set->strValue, "the new value (\"\" clears the label)");
}

} // namespace kovrand::tool
