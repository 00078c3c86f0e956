// The client's localized texts: lookups in the localisation table and the
// expansion of their placeholders.
//
//   GetText, GetPrototypeName, GetPrototypeDescription   lookups
//   ExpandText and its placeholder forms                  expansion
//   CollectTextKeys                                       variables a text reads
//
// Texts name other texts, so expansion recurses; every public call carries
// one TextScan that bounds the nesting and the number of placeholders it
// resolves.
#include "classes/client/client.h"

#include "classes/entities/entity.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/entities/var_id.h"
#include "classes/entities/var_map.h"

#include <cstdio>

// Turns localisation keys and raw texts into display text by replacing {...} and [...]
// placeholders. The lookups fetch an entry and pass it to ExpandTextAt, which hands each closed
// placeholder to ResolveBrace for other texts and prototypes or to ResolveBracket for values from
// a VarMap; both may call the lookups again. They all share the scan by reference: depth falls
// back as levels end, while the resolution count only shrinks. CollectTextKeysAt walks the same
// syntax but gathers variable ids instead of building text. Expansion and collection do nothing
// until IsStarted() holds.
struct Client::TextScan {
    std::int32_t depth = 0;
    // Not given back when a nested text ends, so it bounds the whole tree of texts under one
    // public call, where depth bounds a single chain.
    std::int32_t resolutionsLeft = kMaxTextResolutions;

    // One placeholder more may be resolved at the current depth.
    bool mayResolve() const { return depth < kMaxTextDepth && resolutionsLeft > 0; }
};

namespace {

constexpr char kBraceOpen = '{';
constexpr char kBraceClose = '}';
constexpr char kBracketOpen = '[';
constexpr char kBracketClose = ']';
// Placeholders need at least this many characters between their brackets.
constexpr std::size_t kMinPlaceholderChars = 2;

// Enters one level of nesting for the life of the object.
class DepthGuard {
public:
    // Refers to the caller's counter, which the destructor lowers on every way out of the scope. A
    // copy would lower it twice, so copying is deleted.
    explicit DepthGuard(std::int32_t& depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    std::int32_t& depth_;
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A decimal number of 1 to kMaxTextOperandDigits digits and nothing else.
std::optional<std::int64_t> parseNumber(std::string_view text) {
    // Checked before the loop, so the digit limit bounds how large value can grow. A sign is not a
    // digit, so "-5" gives none.
    if (text.empty() || text.size() > Client::kMaxTextOperandDigits) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (char c : text) {
        if (!isDigit(c)) {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string formatKey(const char* prefix, std::int32_t number) {
    return prefix + std::to_string(number);
}

EntityPrototype* prototypeOfIndex(std::int64_t index) {
    // Compared in 64 bits before the narrowing cast, so a huge variable value cannot wrap into a
    // valid index.
    if (index < 1 || index > PrototypesManager::kLastIndex) {
        return nullptr;
    }
    return PrototypesManager::Instance().GetPrototypeByIndex(static_cast<std::int32_t>(index));
}

// [#N op name]: v op N in 64 bits, shown as the int32 the game keeps. None
// for a modulo or division by 0, an unknown operator, a missing name or an
// N of too many digits.
std::optional<std::string> applyOperator(std::string_view body, const VarMap& source) {
    std::size_t digits = 0;
    while (digits < body.size() && isDigit(body[digits])) {
        ++digits;
    }
    // An operator and at least one name character must follow the digits: "10*ab" passes because 2
    // + 1 is below 5, while "10*" stops at 3 >= 3. The test also keeps body[digits] in range.
    if (digits > Client::kMaxTextOperandDigits || digits + 1 >= body.size()) {
        return std::nullopt;
    }
    // Without digits N is 0, so "+ab" shows ab unchanged and "/ab" gives none. The dereference
    // holds because the run is all digits and within the limit.
    const std::int64_t n = digits == 0 ? 0 : *parseNumber(body.substr(0, digits));
    const char op = body[digits];
    // The variable is the left operand: with ab = 10, "3-ab" gives 7 and "3/ab" gives 3.
    const std::int64_t v = source.GetByName(body.substr(digits + 1));
    std::int64_t result = 0;
    switch (op) {
    case '$':
        if (n == 0) {
            return std::nullopt;
        }
        // The remainder takes the sign of v, so v = -7 with N = 3 gives -1.
        result = v % n;
        break;
    case '*':
        result = v * n;
        break;
    case '+':
        result = v + n;
        break;
    case '-':
        result = v - n;
        break;
    case '/':
        if (n == 0) {
            return std::nullopt;
        }
        result = v / n;
        break;
    default:
        return std::nullopt;
    }
    return std::to_string(static_cast<std::int32_t>(result));
}

// The variable name a "#" placeholder reads; empty when only digits follow.
std::string_view operatorVariable(std::string_view body) {
    std::size_t digits = 0;
    while (digits < body.size() && isDigit(body[digits])) {
        ++digits;
    }
    // Steps over the operator without checking it, so a name is reported even under an operator
    // that applyOperator refuses.
    return digits + 1 < body.size() ? body.substr(digits + 1) : std::string_view{};
}

// A placeholder being read: where its opening character stands.
struct Candidate {
    std::size_t start = std::string::npos;
    char opener = 0;
    bool open() const { return start != std::string::npos; }
};

char closerOf(char opener) {
    return opener == kBraceOpen ? kBraceClose : kBracketClose;
}

} // namespace

std::string Client::GetText(const std::string& key, const VarMap* source) {
    TextScan scan;
    return GetTextAt(key, source, scan);
}

std::string Client::GetTextAt(const std::string& key, const VarMap* source, TextScan& scan) {
    // Expansion rewrites the string in place, so it works on a local one. With a null source,
    // bracket placeholders stay as they stand.
    std::string text = GetLocalization().Find(key);
    ExpandTextAt(text, source, scan);
    return text;
}

std::string Client::GetPrototypeName(const EntityPrototype& prototype) {
    TextScan scan;
    return GetPrototypeNameAt(prototype, scan);
}

std::string Client::GetPrototypeNameAt(const EntityPrototype& prototype, TextScan& scan) {
    const std::string key = formatKey("entity_name_", prototype.GetId());
    std::string text = GetTextAt(key, nullptr, scan);
    // A text equal to its key counts as a missing entry, and the prototype's own name stands in.
    return text == key ? prototype.GetName() : text;
}

std::optional<std::string> Client::GetPrototypeDescription(std::int32_t index) {
    TextScan scan;
    return GetPrototypeDescriptionAt(index, scan);
}

std::optional<std::string> Client::GetPrototypeDescriptionAt(std::int32_t index, TextScan& scan) {
    const EntityPrototype* prototype = prototypeOfIndex(index);
    // A description reads the variables of the prototype it describes. An index without a
    // prototype is still looked up, but its bracket forms then stay unexpanded.
    const VarMap* source = prototype != nullptr ? &prototype->GetVars() : nullptr;
    const std::string key = formatKey("entity_description_", index);
    std::string text = GetTextAt(key, source, scan);
    if (text == key) {
        return std::nullopt;
    }
    return text;
}

bool Client::ExpandText(std::string& text, const VarMap* source) {
    TextScan scan;
    return ExpandTextAt(text, source, scan);
}

// Finished text collects in output and the plain run since the last handled placeholder in
// literal, so that a cut marker can drop that run. The parameter is replaced only at the end,
// because the views given to the resolvers point into it. False means it was left untouched.
bool Client::ExpandTextAt(std::string& text, const VarMap* source, TextScan& scan) {
    if (!IsStarted()) {
        return false;
    }
    const char* openers = source != nullptr ? "{[" : "{";
    const std::size_t first = text.find_first_of(openers);
    if (first == std::string::npos) {
        return false;
    }
    // Text before the first opener goes straight to output, out of a cut marker's reach: "Armor
    // [/ar] more" becomes "Armor " when ar is 0.
    std::string output = text.substr(0, first);
    std::string literal;
    Candidate candidate;
    for (std::size_t i = first; i < text.size(); ++i) {
        const char c = text[i];
        const bool opener = c == kBraceOpen || (source != nullptr && c == kBracketOpen);
        if (opener) {
            // An earlier candidate that never closed is plain text.
            if (candidate.open()) {
                literal.append(text, candidate.start, i - candidate.start);
            }
            candidate = Candidate{i, c};
            continue;
        }
        if (!candidate.open()) {
            literal.push_back(c);
            continue;
        }
        // Only the matching closer ends a candidate, so "{ab]c}" has the inner text "ab]c".
        if (c != closerOf(candidate.opener)) {
            continue;
        }
        const std::string_view whole = std::string_view(text).substr(candidate.start, i + 1 - candidate.start);
        const std::string_view inner = whole.substr(1, whole.size() - 2);
        const char opened = candidate.opener;
        candidate = Candidate{};
        // A placeholder that is too short or over the limits joins the plain run, brackets
        // included. This is what ends texts that name each other in a circle.
        if (inner.size() < kMinPlaceholderChars || !scan.mayResolve()) {
            literal.append(whole);
            continue;
        }
        // Charged before resolving, so nested texts already see the lower count.
        --scan.resolutionsLeft;
        bool cut = false;
        std::optional<std::string> resolved;
        {
            DepthGuard nested(scan.depth);
            resolved =
                opened == kBraceOpen ? ResolveBrace(inner, source, scan) : ResolveBracket(inner, *source, scan, cut);
        }
        // A cut drops the plain run before the marker and everything after it: "{ab} bonus [/xy]
        // end" with xy = 0 leaves only the expansion of ab.
        if (cut) {
            text = std::move(output);
            return true;
        }
        // With xy = 5 the same text keeps the expansion of ab and " end" but loses " bonus ".
        if (opened == kBracketOpen && inner.front() == '/') {
            // A cut marker that lets the text go on takes its literal run
            // with it.
            literal.clear();
            continue;
        }
        output += literal;
        literal.clear();
        // A missing or empty result puts the placeholder back with its brackets, so a failed one
        // stays visible.
        if (resolved.has_value() && !resolved->empty()) {
            output += *resolved;
        } else {
            output.append(whole);
        }
    }
    if (candidate.open()) {
        literal.append(text, candidate.start, std::string::npos);
    }
    output += literal;
    text = std::move(output);
    return true;
}

std::optional<std::string> Client::ResolveBrace(std::string_view inner, const VarMap* source, TextScan& scan) {
    // "{+12}" gives the name of prototype 12 and "{-12}" its description; anything but digits
    // after the sign gives none.
    if (inner.front() == '+' || inner.front() == '-') {
        const std::optional<std::int64_t> index = parseNumber(inner.substr(1));
        const EntityPrototype* prototype = index.has_value() ? prototypeOfIndex(*index) : nullptr;
        if (prototype == nullptr) {
            return std::nullopt;
        }
        if (inner.front() == '+') {
            return GetPrototypeNameAt(*prototype, scan);
        }
        return GetPrototypeDescriptionAt(prototype->GetId(), scan);
    }
    const std::string key(inner);
    if (source == nullptr) {
        return GetTextAt(key, nullptr, scan);
    }
    std::string text = GetLocalization().Find(key);
    // The entry expands against the caller's source, so its bracket forms read the same variables
    // as the text naming it.
    ExpandTextAt(text, source, scan);
    return text;
}

std::optional<std::string> Client::ResolveBracket(std::string_view inner, const VarMap& source, TextScan& scan,
                                                  bool& cut) {
    const std::string_view name = inner.substr(1);
    switch (inner.front()) {
    case ':': {
        // The variable holds a prototype index: with ab = 12, "[:ab]" shows the name of prototype
        // 12.
        const EntityPrototype* prototype = prototypeOfIndex(source.GetByName(name));
        return prototype != nullptr ? std::optional<std::string>(GetPrototypeNameAt(*prototype, scan)) : std::nullopt;
    }
    case ';': {
        const EntityPrototype* prototype = prototypeOfIndex(source.GetByName(name));
        // The description is filled from that prototype's own variables, not from source.
        return prototype != nullptr ? GetPrototypeDescriptionAt(prototype->GetId(), scan) : std::nullopt;
    }
    case '/':
        // The empty string shows nothing itself; ExpandTextAt acts on cut and handles this form
        // before it would put an empty result back.
        cut = source.GetByName(name) == 0;
        return std::string();
    case '$':
        // World variables are read only in game; otherwise the bare name is shown.
        if (!IsInGame()) {
            return std::string(name);
        }
        return std::to_string(GetWorldVariable(VarId(name)));
    case '#':
        return applyOperator(name, source);
    default:
        return std::to_string(source.GetByName(inner));
    }
}

// Adds to ids without clearing it. Brackets are read although no source is given, since only the
// names matter here.
bool Client::CollectTextKeys(const std::string& text, std::set<std::uint32_t>& ids) {
    if (!IsStarted() || text.find_first_of("{[") == std::string::npos) {
        return false;
    }
    TextScan scan;
    CollectTextKeysAt(text, ids, scan);
    return true;
}

void Client::CollectTextKeysAt(const std::string& text, std::set<std::uint32_t>& ids, TextScan& scan) {
    Candidate candidate;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == kBraceOpen || c == kBracketOpen) {
            // A new opener replaces an unclosed one outright, as no plain text has to be kept.
            candidate = Candidate{i, c};
            continue;
        }
        if (!candidate.open() || c != closerOf(candidate.opener)) {
            continue;
        }
        const std::string_view inner = std::string_view(text).substr(candidate.start + 1, i - candidate.start - 1);
        const char opened = candidate.opener;
        candidate = Candidate{};
        if (inner.size() < kMinPlaceholderChars || !scan.mayResolve()) {
            continue;
        }
        --scan.resolutionsLeft;
        const char form = inner.front();
        if (opened == kBraceOpen) {
            if (form == '+' || form == '-') {
                ids.insert(VarId(inner.substr(1)));
            } else {
                DepthGuard nested(scan.depth);
                // Follows a named entry into its own text, so variables used only there are
                // collected too.
                CollectTextKeysAt(GetLocalization().Find(std::string(inner)), ids, scan);
            }
        } else if (form == ':' || form == ';' || form == '/' || form == '$') {
            ids.insert(VarId(inner.substr(1)));
        } else if (form == '#') {
            const std::string_view name = operatorVariable(inner.substr(1));
            if (!name.empty()) {
                ids.insert(VarId(name));
            }
        } else {
            ids.insert(VarId(inner));
        }
    }
}
