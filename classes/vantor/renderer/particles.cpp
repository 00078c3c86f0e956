/*
 * Turns one script text into records in a slot table and resolves their shaders when asked. The
 * reader takes a name, finds or hands out its slot, then lets a keyword table fill the record
 * until the closing brace; a finishing step follows because some values depend on others that may
 * come later in the body. Names map to slots and slots to records, all in one shared table without
 * locking. Shaders are resolved only while the render layer is ready, so scripts may be read
 * earlier and registered afterwards.
 */
#include "classes/vantor/renderer/particles.h"

#include "classes/common/command_buffer.h"
#include "classes/common/runtime_assert.h"
#include "classes/vantor/renderer/common_program.h"
#include "classes/vantor/renderer/render_layer_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <numbers>
#include <strings.h>
#include <unordered_map>

// Sections: the table; the token reader; keyword handlers; the file.

namespace {

// --- the table ---

constexpr std::int32_t kMaxEmissionCount = 20000;
constexpr float kMaxSizeInput = 10000.0f;
// Sizes above kMaxSizeInput become this, not kMaxSizeInput.
constexpr float kOversizeValue = 1000.0f;
constexpr float kMaxGrowth = 10000.0f;
// Floor for the sphere radius and each box half extent, so a volume never collapses: a box of 0 0
// 40 is kept as 0.01, 0.01 and 20.
constexpr float kMinAreaExtent = 0.01f;
constexpr double kMinDirectionLength = 0.001;
constexpr float kMsPerSecond = 1000.0f;

constexpr std::uint32_t kFnvOffsetBasis = 0x811C9DC5u;
constexpr std::uint32_t kFnvPrime = 16777619u;

// 32-bit FNV-1a over the name's bytes.
struct NameHash {
    std::size_t operator()(const std::string& name) const {
        std::uint32_t hash = kFnvOffsetBasis;
        for (const char byte : name) {
            // The cast matters where char is signed: a byte above 127 would otherwise be
            // sign-extended and flip the upper bits of the hash too.
            hash ^= static_cast<std::uint8_t>(byte);
            hash *= kFnvPrime;
        }
        return hash;
    }
};

struct ScriptTable {
    std::array<std::unique_ptr<ParticleScript>, kParticleScriptSlotCount> scripts;
    std::unordered_map<std::string, std::int32_t, NameHash> slots;
    std::int32_t used = 1; // slot 0 is never handed out
};

ScriptTable& table() {
    // Built on first call, so use during static initialisation elsewhere doesn't depend on the
    // order of the files.
    static ScriptTable instance;
    return instance;
}

// Keywords and braces match without regard to case, while script names are looked up by exact
// bytes.
bool same(const std::string& word, const char* fixed) {
    return strcasecmp(word.c_str(), fixed) == 0;
}

// Seconds as whole milliseconds, saturating at the int32 range; NaN counts
// as 0, so no input can overflow the conversion.
std::int32_t toMilliseconds(float seconds) {
    const double ms = static_cast<double>(seconds) * kMsPerSecond;
    if (!(ms == ms))
        return 0;
    constexpr double kLow = std::numeric_limits<std::int32_t>::min();
    constexpr double kHigh = std::numeric_limits<std::int32_t>::max();
    // Clamping comes first because casting an out-of-range double is undefined. The fraction is
    // dropped: 0.0015 seconds gives 1 ms.
    return static_cast<std::int32_t>(std::clamp(ms, kLow, kHigh));
}

float atLeastZero(float value) {
    // NaN fails the comparison and so gives 0; std::max could let it through, depending on the
    // argument order.
    return value >= 0.0f ? value : 0.0f;
}

float clampFloat(float value, float low, float high) {
    return value >= low ? std::min(value, high) : low;
}

// --- the token reader ---

// The script's tokens; once the text is exhausted every word reads empty and
// every number 0.
class Tokens {
public:
    // Keeps a pointer into the text without copying it, so the string must outlive the reader and
    // stay unchanged.
    explicit Tokens(const std::string& text) : cursor_(text.c_str()) {}

    // False once no token was left.
    bool Next(std::string& word) {
        // The parser moves the cursor past the token and sets it to null at the end of the text;
        // that null, not an empty word, marks exhaustion, so a quoted empty token can still count.
        word = cmd_ParseToken(cursor_);
        if (cursor_ == nullptr)
            word.clear();
        return cursor_ != nullptr;
    }
    std::string Word() {
        std::string word;
        Next(word);
        return word;
    }
    // A decimal float; a word that is no number reads 0, and so does NaN.
    float Number() { return numberOf(Word()); }
    bool Exhausted() const { return cursor_ == nullptr; }

    static float numberOf(const std::string& word) {
        // Parsing stops at the first character that doesn't fit, so "12abc" reads 12. Infinity
        // passes through; handlers that need a finite value must bound it themselves.
        const float value = std::strtof(word.c_str(), nullptr);
        return value == value ? value : 0.0f;
    }

private:
    const char* cursor_;
};

// --- keyword handlers ---

void readEmitterLife(Tokens& tokens, ParticleScript& script) {
    const std::string word = tokens.Word();
    if (same(word, "infinite")) {
        script.emitterLifeMs = 0;
        return;
    }
    // Zero means endless, so a negative number or a word that is no number has the same effect as
    // "infinite".
    script.emitterLifeMs = std::max(toMilliseconds(Tokens::numberOf(word)), 0);
}

void readEmitterArea(Tokens& tokens, ParticleScript& script) {
    // The kind decides how many numbers are consumed. An unknown kind takes none; its numbers then
    // go through the keyword search, match nothing and are skipped.
    const std::string kind = tokens.Word();
    if (same(kind, "point")) {
        script.area = static_cast<std::uint8_t>(ParticleArea::kPoint);
    } else if (same(kind, "sphere")) {
        script.area = static_cast<std::uint8_t>(ParticleArea::kSphere);
        script.sphereRadius = std::max(tokens.Number(), kMinAreaExtent);
    } else if (same(kind, "box")) {
        script.area = static_cast<std::uint8_t>(ParticleArea::kBox);
        for (float& half : script.boxHalfExtents) {
            // The script gives full widths; half is stored, measured from the centre.
            half = std::max(tokens.Number() / 2.0f, kMinAreaExtent);
        }
    }
}

void readColour(Tokens& tokens, ParticleScript& script) {
    bool white = true;
    for (std::uint8_t& channel : script.colour) {
        // Truncated, not rounded: 0.5 becomes 127 and 0.999 becomes 254, which is enough to clear
        // the white flag. Alpha counts towards that flag as well.
        channel = static_cast<std::uint8_t>(clampFloat(tokens.Number(), 0.0f, 1.0f) * 255.0f);
        white = white && channel == 255;
    }
    script.opaqueWhite = white;
}

// A direction too short (or too long) to normalise becomes straight up.
void readDirection(Tokens& tokens, ParticleScript& script) {
    const std::string first = tokens.Word();
    if (same(first, "out")) {
        script.directionOutwards = true;
        script.direction = {0.0f, 0.0f, 1.0f};
        return;
    }
    const double x = Tokens::numberOf(first);
    const double y = tokens.Number();
    const double z = tokens.Number();
    // In double, the squares of even the largest finite floats don't overflow, so only infinite
    // input gives an infinite length. The negated test below also catches NaN.
    const double length = std::sqrt(x * x + y * y + z * z);
    if (!(length >= kMinDirectionLength) || !std::isfinite(length)) {
        script.direction = {0.0f, 0.0f, 1.0f};
        return;
    }
    script.direction = {static_cast<float>(x / length), static_cast<float>(y / length), static_cast<float>(z / length)};
}

void readSize(Tokens& tokens, ParticleScript& script) {
    const float size = atLeastZero(tokens.Number());
    // A size of 10000 is kept, while 10001 becomes 1000.
    script.size = size > kMaxSizeInput ? kOversizeValue : size;
}

void readMotionBlur(Tokens& tokens, ParticleScript& script) {
    script.motionBlurLag = atLeastZero(tokens.Number());
    // Set by the keyword itself, so a lag of 0 still turns motion blur on.
    script.motionBlur = true;
}

using KeywordHandler = void (*)(Tokens&, ParticleScript&);

struct Keyword {
    const char* word;
    KeywordHandler handler;
};

// In the order they are tried.
constexpr Keyword kKeywords[] = {
    {"shader", [](Tokens& t, ParticleScript& s) { s.shaderName = t.Word(); }},
    {"emitter_init_max", [](Tokens&, ParticleScript& s) { s.emitAllAtStart = true; }},
    {"emitter_per_time",
     [](Tokens& t, ParticleScript& s) {
         const std::int32_t period = toMilliseconds(t.Number());
         // At least 1 ms, since the capacity calculation divides by the period; 0.0004 seconds
         // would otherwise become 0.
         s.emissionPeriodMs = period > 0 ? period : 1;
     }},
    {"emitter_rate",
     [](Tokens& t, ParticleScript& s) {
         const float count = t.Number();
         // Bounded while still a float, so the cast can't overflow: 12.7 gives 12 and 50000 gives
         // 20000.
         s.emissionCount = count >= 1.0f ? static_cast<std::int32_t>(std::min(count, float{kMaxEmissionCount})) : 1;
     }},
    {"emitter_life", readEmitterLife},
    {"emitter_area", readEmitterArea},
    {"spin_rate", [](Tokens& t, ParticleScript& s) { s.spin = t.Number() * std::numbers::pi_v<float> / 180.0f; }},
    {"size", readSize},
    {"growby", [](Tokens& t, ParticleScript& s) { s.growth = clampFloat(t.Number(), -kMaxGrowth, kMaxGrowth); }},
    {"acceleration",
     [](Tokens& t, ParticleScript& s) {
         for (float& axis : s.acceleration)
             axis = t.Number();
     }},
    {"fade_alpha", [](Tokens&, ParticleScript& s) { s.fadeAlpha = true; }},
    {"fade_rgb", [](Tokens&, ParticleScript& s) { s.fadeRgb = true; }},
    {"colour", readColour},
    {"life",
     [](Tokens& t, ParticleScript& s) {
         const std::int32_t life = toMilliseconds(t.Number());
         s.lifeMs = life > 0 ? life : 1;
     }},
    {"direction", readDirection},
    {"spread", [](Tokens& t, ParticleScript& s) { s.spread = clampFloat(t.Number(), 0.0f, 1.0f); }},
    {"minspeed", [](Tokens& t, ParticleScript& s) { s.minSpeed = atLeastZero(t.Number()); }},
    {"maxspeed", [](Tokens& t, ParticleScript& s) { s.maxSpeed = atLeastZero(t.Number()); }},
    {"motionblur", readMotionBlur},
    {"drag", [](Tokens& t, ParticleScript& s) { s.drag = atLeastZero(t.Number()); }},
};

// An unknown word is ignored without knowing its arguments; they are then tried as keywords in
// turn, so one that spells a keyword would run it.
void runKeyword(const std::string& word, Tokens& tokens, ParticleScript& script) {
    for (const Keyword& keyword : kKeywords) {
        if (same(word, keyword.word)) {
            keyword.handler(tokens, script);
            return;
        }
    }
}

// --- the file ---

// The slot a name is read into: its old one, or the next free one.
std::int32_t slotFor(const std::string& name) {
    ScriptTable& t = table();
    const auto found = t.slots.find(name);
    if (found != t.slots.end())
        return found->second;
    // Doesn't check for a full table: the caller must ensure that used is below the slot count, or
    // the index would run past the array.
    const std::int32_t slot = t.used++;
    t.slots.emplace(name, slot);
    return slot;
}

void readBody(Tokens& tokens, ParticleScript& script) {
    std::string word;
    // The first "}" ends the body, as nesting isn't tracked; the end of the text does too, and the
    // script is still finished and kept.
    while (tokens.Next(word) && word != "}") {
        runKeyword(word, tokens, script);
    }
}

// The spin is read per second but kept as the turn over a whole life; a
// maximum speed below the minimum would make the speed range negative.
void finishScript(ParticleScript& script) {
    // Needs the final life, so it runs after the body, and only once, as a second run would scale
    // again. A spin of 90 degrees per second is read as pi/2; with a life of 2000 ms it becomes
    // pi.
    script.spin *= static_cast<float>(script.lifeMs) / kMsPerSecond;
    script.maxSpeed = std::max(script.maxSpeed, script.minSpeed);
}

void resolveShader(ParticleScript& script) {
    script.shader = r_RegisterShaderOrTexture(script.shaderName);
    script.registered = true;
}

// A repeated name's record is reset where it stands: live systems that
// read it keep a valid script.
ParticleScript& freshScript(std::int32_t slot) {
    std::unique_ptr<ParticleScript>& record = table().scripts[slot];
    if (record != nullptr) {
        *record = ParticleScript{};
        return *record;
    }
    // The non-throwing form turns a failed allocation into a null that can be reported through the
    // assert instead of an exception.
    record.reset(new (std::nothrow) ParticleScript());
    if (record == nullptr)
        RuntimeAssert(kFatalOutOfMemory, __FILE__, __LINE__, "ps_ReadScript");
    return *record;
}

bool wasRegistered(std::int32_t slot) {
    const ParticleScript* old = table().scripts[slot].get();
    return old != nullptr && old->registered;
}

} // namespace

void ps_ReadScript(const std::string& text) {
    ScriptTable& t = table();
    Tokens tokens(text);
    std::string name;
    // Capacity is tested before a token is taken, so once slot 1023 is handed out, even a repeated
    // name is no longer read.
    while (t.used < kParticleScriptSlotCount && tokens.Next(name)) {
        const std::int32_t slot = slotFor(name);
        // Must be asked before freshScript, which resets the record and its registered flag.
        const bool registered = wasRegistered(slot);
        ParticleScript& script = freshScript(slot);
        // The slot and a default record exist by now, so the name can still be found after this
        // return.
        if (!same(tokens.Word(), "{"))
            return;
        readBody(tokens, script);
        finishScript(script);
        // A reload keeps a script in use drawable without another
        // registration.
        if (registered && GetRenderLayerState().ready)
            resolveShader(script);
    }
}

std::int32_t ps_FindScript(const std::string& name) {
    const ScriptTable& t = table();
    const auto found = t.slots.find(name);
    return found == t.slots.end() ? 0 : found->second;
}

const ParticleScript* ps_GetScript(std::int32_t slot) {
    if (slot < 1 || slot >= kParticleScriptSlotCount)
        return nullptr;
    return table().scripts[slot].get();
}

void ps_FreeScripts() {
    ScriptTable& t = table();
    // Frees the records themselves, so pointers obtained from ps_GetScript dangle afterwards;
    // systems using a shared script must have ended.
    for (auto& script : t.scripts)
        script.reset();
    t.slots.clear();
    t.used = 1;
}

std::int32_t ps_RegisterScript(const std::string& name) {
    // An unknown name arrives as slot 0, which the range check there rejects.
    return ps_RegisterSlot(ps_FindScript(name));
}

std::int32_t ps_RegisterSlot(std::int32_t slot) {
    // Returns before any flag is set, so a call made too early can simply be repeated once the
    // layer is ready.
    if (!GetRenderLayerState().ready || slot < 1 || slot >= kParticleScriptSlotCount)
        return 0;
    ParticleScript* script = table().scripts[slot].get();
    if (script == nullptr)
        return 0;
    if (!script->registered)
        resolveShader(*script);
    return slot;
}

// Only the flag is cleared; the old shader reference stays in the record until registration
// replaces it. A script reloaded in between isn't resolved by the reader either.
void ps_ForgetScriptRegistrations() {
    for (auto& script : table().scripts) {
        if (script != nullptr)
            script->registered = false;
    }
}
