// The key and modifier words of keyboard shortcuts.
#include "qz/widgets/ShortcutText.h"

#include "qz/core/WidgetEvent.h"

namespace qz {

namespace {

// Turns a key code into a word in two steps: keys with a name of their own come from a table
// searched from the top, and the rest fall into runs of consecutive codes, where the distance from
// the first code of the run gives the punctuation mark, function key, digit or letter.
// shortcutToText() puts the modifier words first and asks keyName() for the last one.
struct KeyWord {
    uint32_t code;
    const char* text;
    const char* symbol; // null: the key has no symbol
};

constexpr KeyWord kNamedKeys[] = {
    {KeyCode::Escape, "Esc", "\u238B"},
    {KeyCode::Enter, "Enter", "\u21A9"},
    {KeyCode::Tab, "Tab", "\u21E5"},
    {KeyCode::Space, "Space", "Space"},
    {KeyCode::Backspace, "Backspace", "\u232B"},
    {KeyCode::Up, "Up", "\u2191"},
    {KeyCode::Down, "Down", "\u2193"},
    {KeyCode::Left, "Left", "\u2190"},
    {KeyCode::Right, "Right", "\u2192"},
    {KeyCode::Insert, "Insert", nullptr},
    {KeyCode::Delete, "Del", "\u2326"},
    {KeyCode::Home, "Home", "\u2196"},
    {KeyCode::End, "End", "\u2198"},
    {KeyCode::PageUp, "PgUp", "\u21DE"},
    {KeyCode::PageDown, "PgDn", "\u21DF"},
};

// Key codes 26 to 36, the same in both forms.
constexpr const char* kPunctuation[] = {"+", "-", "[", "]", ";", "'", ",", ".", "/", "\\", "`"};

constexpr uint32_t kFirstPunctuation = 26;
constexpr uint32_t kFirstFunctionKey = 37;
constexpr uint32_t kLastFunctionKey = 48;
constexpr uint32_t kFirstDigit = 59;
constexpr uint32_t kLastDigit = 68;
constexpr uint32_t kFirstLetter = 69;
constexpr uint32_t kLastLetter = 94;

constexpr uint32_t kModCtrl = 1, kModShift = 2, kModAlt = 4, kModSuper = 8;

} // namespace

jx::ImmutableString keyName(uint32_t keyCode, bool symbols) {
    for (const KeyWord& key : kNamedKeys) {
        if (key.code != keyCode) continue;
        const char* word = symbols ? key.symbol : key.text;
        // The search ends at the matching code even when the symbol is null, so the caller gets an
        // empty string and not the text form.
        return word ? jx::ImmutableString::fromLiteral(word) : jx::ImmutableString();
    }
    // The upper bound follows the table's length, and this test runs before the function keys: a
    // twelfth entry would take code 37 away from F1.
    if (keyCode >= kFirstPunctuation && keyCode < kFirstPunctuation + std::size(kPunctuation))
        return jx::ImmutableString::fromLiteral(kPunctuation[keyCode - kFirstPunctuation]);
    // Code 37 gives F1 and code 48 gives F12.
    if (keyCode >= kFirstFunctionKey && keyCode <= kLastFunctionKey)
        return jx::ImmutableString::format("F%u", unsigned(keyCode - kFirstFunctionKey + 1));
    if (keyCode >= kFirstDigit && keyCode <= kLastDigit) {
        const char digit = char('0' + (keyCode - kFirstDigit));
        return jx::ImmutableString(&digit, 1);
    }
    if (keyCode >= kFirstLetter && keyCode <= kLastLetter) {
        // Code 69 gives A and code 94 gives Z.
        const char letter = char('A' + (keyCode - kFirstLetter));
        return jx::ImmutableString(&letter, 1);
    }
    return {};
}

void shortcutToText(uint64_t shortcut, llvm::SmallVectorImpl<jx::ImmutableString>& out, bool symbols) {
    const uint32_t keyCode = uint32_t(shortcut);
    if (keyCode == 0) return;
    // Bits above the modifier byte are dropped. Key code 69 packed with modifiers 3 gives Ctrl,
    // Shift, A.
    const uint32_t modifiers = uint32_t(shortcut >> 32) & 0xFF;
    struct Modifier {
        uint32_t bit;
        const char* text;
        const char* symbol;
    };
    static constexpr Modifier kOrder[] = {{kModCtrl, "Ctrl", "\u2303"},
                                          {kModAlt, "Alt", "\u2325"},
                                          {kModShift, "Shift", "\u21E7"},
                                          {kModSuper, "Win", "\u2318"}};
    for (const Modifier& m : kOrder) {
        if (modifiers & m.bit) out.push_back(jx::ImmutableString::fromLiteral(symbols ? m.symbol : m.text));
    }
    jx::ImmutableString key = keyName(keyCode, symbols);
    // The modifier words already pushed stay when the key has no word: Ctrl with Insert as symbols
    // yields the Ctrl sign alone.
    if (!key.empty()) out.push_back(std::move(key));
}

} // namespace qz
