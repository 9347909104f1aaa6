/*
 * Checks that a release record is handed out only from a manifest whose signature, envelope and
 * record all pass. The envelope is a JSON object with a base64url payload and a base64 signature
 * over the payload text; the decoded payload is the record. Helpers build a good record as JSON
 * and as the expected struct, and each test changes one aspect. The fixture signs the result, so
 * that a refusal of a bad record comes from its content and not from its signature.
 */
#include "core/ReleaseInfo.h"

#include "ManifestSigner.h"
#include "core/JsonMembers.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace quillvoce {
namespace {

using test::ManifestSigner;

// A record member as raw JSON; no value drops the member.
struct Member {
    std::string name;
    // Inserted as it stands, so a string brings its own quotes: 42 is a number and "42" in quotes
    // is a string.
    std::optional<std::string> json;
};

const std::vector<Member> goodMembers{
    {"version", R"("2.1 \u00abFr\u00fchling\u00bb")"},
    {"build", "42"},
    {"file", R"("Quillvoce-2.1.deb")"},
    {"size", "1048576"},
    {"sha256", R"("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08")"},
    {"notes", R"("Schnellere Erkennung – 更快")"},
};

ReleaseInfo goodRecord() {
    // The literal is split after \xab because a hex escape takes all hex digits that follow, and
    // the "F" of the next word is one.
    return {"2.1 \xc2\xab"
            "Fr\xc3\xbchling\xc2\xbb",
            42,
            "Quillvoce-2.1.deb",
            1048576,
            "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08",
            "Schnellere Erkennung – 更快"};
}

// Gives a changed copy, so a case states only the field in which it differs from the good record.
ReleaseInfo goodRecordWith(const std::function<void(ReleaseInfo&)>& change) {
    ReleaseInfo record = goodRecord();
    change(record);
    return record;
}

// The good record with members replaced, dropped or added, and raw JSON inserted before the closing brace.
std::string recordJson(const std::vector<Member>& changes = {}, const std::string& extra = "") {
    std::vector<Member> members = goodMembers;
    for (const auto& change : changes) {
        auto it = std::find_if(members.begin(), members.end(),
                               [&](const Member& m) { return m.name == change.name; });
        if (it == members.end()) {
            // A name that is not among the good members is added at the end, after them.
            members.push_back(change);
        } else {
            // Replacing in place keeps the member order. A change without a value clears the
            // member, and the loop below then leaves it out.
            it->json = change.json;
        }
    }
    std::string json = "{";
    for (const auto& m : members) {
        if (m.json) {
            // A size above 1 means that a member already follows the opening brace, so a comma is
            // due. Testing the text instead of the index keeps this right when the first member is
            // dropped.
            json += (json.size() > 1 ? "," : "") + ("\"" + m.name + "\":") + *m.json;
        }
    }
    if (!extra.empty()) {
        // Raw text can hold what the list of changes cannot, such as a second "build": a change
        // with that name would replace the first one.
        json += (json.size() > 1 ? "," : "") + extra;
    }
    return json + "}";
}

// Containers nested depth deep, the outer object included.
std::string nestedArrays(int depth) {
    // The object around the arrays is the first level, so nestedArrays(3) gives [[]]. The depth
    // must be at least 1, as a negative count would turn into a huge string length.
    return std::string(depth - 1, '[') + std::string(depth - 1, ']');
}

// Notes whose UTF-8 (U+FFFB U+FFFF U+FFFE) puts "-" and "_" into the payload text, and a length that
// needs padding.
constexpr std::string_view urlSafeNotes = "\xef\xbf\xbb\xef\xbf\xbf\xef\xbf\xbe!";

std::string urlSafeRecordJson() {
    return recordJson({{"notes", "\"" + std::string(urlSafeNotes) + "\""}});
}

// Offers three entry points, one for each layer a test may want to spoil. verify takes a finished
// manifest, verifyRecord encodes and signs record JSON, and verifyPayload signs payload text
// exactly as given, even if it is not base64url.
class ReleaseInfoTest : public ::testing::Test {
  protected:
    std::optional<ReleaseInfo> verify(const std::vector<std::uint8_t>& manifest) const {
        return ReleaseInfo::verified(manifest, signer.publicKey());
    }
    std::optional<ReleaseInfo> verifyRecord(std::string_view json) const {
        return verify(signer.manifest(json));
    }
    std::optional<ReleaseInfo> verifyPayload(std::string_view payload) const {
        return verify(ManifestSigner::envelope(payload, ManifestSigner::base64(signer.sign(payload))));
    }

    // GoogleTest builds a new fixture for each test, so a test's manifests and the key they are
    // checked with come from the same signer.
    ManifestSigner signer;
};

TEST_F(ReleaseInfoTest, AcceptsACorrectlySignedManifest) {
    EXPECT_EQ(verifyRecord(recordJson()), goodRecord());
}

TEST_F(ReleaseInfoTest, AcceptsPayloadsWithUrlSafeCharactersPaddedOrNot) {
    const std::string json = urlSafeRecordJson();
    const ReleaseInfo expected = goodRecordWith([](ReleaseInfo& r) { r.notes = std::string(urlSafeNotes); });
    const std::string unpadded = ManifestSigner::base64url(json);
    const std::string padded = ManifestSigner::base64url(json, true);
    // Without these characters the test would pass for a decoder that knows only the standard
    // alphabet, so their presence is checked first. The same goes for the padding below.
    ASSERT_NE(unpadded.find('-'), std::string::npos);
    ASSERT_NE(unpadded.find('_'), std::string::npos);
    ASSERT_NE(padded, unpadded);
    EXPECT_EQ(verifyPayload(unpadded), expected);
    EXPECT_EQ(verifyPayload(padded), expected);
}

TEST_F(ReleaseInfoTest, RejectsPayloadTextChangedAfterSigning) {
    const std::string json = urlSafeRecordJson();
    const std::string payload = ManifestSigner::base64url(json);
    const std::string signature = ManifestSigner::base64(signer.sign(payload));
    // The unchanged pair must verify, or the refusals below would prove nothing.
    ASSERT_TRUE(verify(ManifestSigner::envelope(payload, signature)));

    // The character must occur in the payload, because the result of find is used as an index
    // unchecked. The notes are chosen to put both "-" and "_" there.
    auto replaceFirst = [&](char from, char to) {
        std::string changed = payload;
        changed[changed.find(from)] = to;
        return changed;
    };
    std::string lastChanged = payload;
    // Picks a character that surely differs from the present one.
    lastChanged.back() = lastChanged.back() == 'A' ? 'B' : 'A';
    // Some of these decode to exactly the signed JSON; the signature covers the text, not the bytes.
    const std::vector<std::pair<std::string, std::string>> changes{
        {"padding added", payload + "="},
        {"full padding added", ManifestSigner::base64url(json, true)},
        {"standard alphabet for '-'", replaceFirst('-', '+')},
        {"standard alphabet for '_'", replaceFirst('_', '/')},
        {"first character", (payload[0] == 'e' ? "f" : "e") + payload.substr(1)},
        {"last character", lastChanged},
        {"truncated", payload.substr(0, payload.size() - 4)},
        {"whole payload re-encoded", ManifestSigner::base64url(recordJson())},
    };
    for (const auto& [name, changed] : changes) {
        // A change that left the text as it was would verify, and the failure would point at the
        // wrong cause.
        ASSERT_NE(changed, payload) << name;
        EXPECT_EQ(verify(ManifestSigner::envelope(changed, signature)), std::nullopt) << name;
    }
}

TEST_F(ReleaseInfoTest, RejectsSignaturesThatAreNotStandardBase64OfAGoodSignature) {
    const std::string json = recordJson();
    const std::string payload = ManifestSigner::base64url(json);
    // Has a key of its own, so its signature is well formed but does not belong to the fixture's
    // public key.
    const ManifestSigner otherSigner;

    // A signature of 64 bytes is 86 characters and "==", and most contain "+" or "/"; vary the payload
    // until one does, so that the URL-safe spelling really differs.
    std::string urlSafePayload;
    std::string urlSafeSignature;
    // The bound keeps the loop finite; if no candidate fits, the assertion after it reports that.
    for (int build = 1; urlSafeSignature.empty() && build < 1000; ++build) {
        const std::string candidate =
            ManifestSigner::base64url(recordJson({{"build", std::to_string(build)}}));
        std::string text = ManifestSigner::base64(signer.sign(candidate));
        if (text.find_first_of("+/") != std::string::npos) {
            for (char& c : text) {
                // Turns the standard alphabet into the URL-safe one. The signature bytes stay the
                // same and only the spelling differs, which is enough for a refusal.
                c = c == '+' ? '-' : c == '/' ? '_' : c;
            }
            urlSafePayload = candidate;
            urlSafeSignature = text;
        }
    }
    ASSERT_FALSE(urlSafeSignature.empty());
    EXPECT_EQ(verify(ManifestSigner::envelope(urlSafePayload, urlSafeSignature)), std::nullopt) << "URL-safe";

    auto signature = signer.sign(payload);
    const std::string good = ManifestSigner::base64(signature);
    auto truncated = signature;
    // 63 and 65 bytes both encode to correct base64, so the decoder accepts them and the length
    // has to be checked as well. The longer one begins with the complete good signature, which a
    // reader of just the first 64 bytes would accept.
    truncated.pop_back();
    auto extended = signature;
    extended.push_back(0);
    // The payload is good throughout, so only the signature can cause a refusal. The line break is
    // written as a JSON escape: the envelope parses, and the newline appears only in the decoded
    // signature text.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"over the decoded JSON", ManifestSigner::base64(signer.sign(json))},
        {"by another key", ManifestSigner::base64(otherSigner.sign(payload))},
        {"over another payload", ManifestSigner::base64(signer.sign(payload + "A"))},
        {"padding left out", good.substr(0, good.size() - 2)},
        {"line break inside", good.substr(0, 44) + "\\n" + good.substr(44)},
        {"63 bytes", ManifestSigner::base64(truncated)},
        {"65 bytes", ManifestSigner::base64(extended)},
        {"empty", ""},
    };
    for (const auto& [name, text] : cases) {
        EXPECT_EQ(verify(ManifestSigner::envelope(payload, text)), std::nullopt) << name;
    }
}

TEST_F(ReleaseInfoTest, RejectsEveryManifestForAKeyThatIsNot32Bytes) {
    const auto manifest = signer.manifest(recordJson());
    auto key = signer.publicKey();
    // The 33-byte and the doubled key begin with the right key, so taking only their first 32
    // bytes would verify the manifest. The last key has the proper length but belongs to another
    // signer.
    const std::vector<std::vector<std::uint8_t>> keys{
        {},
        {key.begin(), key.end() - 1},
        [&] {
            auto longer = key;
            longer.push_back(0);
            return longer;
        }(),
        [&] {
            auto doubled = key;
            doubled.insert(doubled.end(), key.begin(), key.end());
            return doubled;
        }(),
        ManifestSigner().publicKey(),
    };
    for (const auto& k : keys) {
        EXPECT_EQ(ReleaseInfo::verified(manifest, k), std::nullopt) << k.size() << " bytes";
    }
}

TEST_F(ReleaseInfoTest, ReadsTheEnvelopeStrictlyButIgnoresUnknownMembers) {
    const std::string payload = ManifestSigner::base64url(recordJson());
    const std::string signature = ManifestSigner::base64(signer.sign(payload));
    // The quoted forms let the cases below assemble envelopes by hand, with members in odd orders,
    // repeated or of the wrong type.
    const std::string p = "\"" + payload + "\"";
    const std::string s = "\"" + signature + "\"";

    // The order of the members, white space and escapes in names make no difference. A "payload"
    // or "signature" inside "meta" is not taken for the one at the top level.
    const std::vector<std::string> accepted{
        "{\"signature\":" + s + ",\"payload\":" + p + "}",
        "\n{ \"payload\" : " + p + " ,\n\t\"signature\" : " + s + " }\n",
        "{\"p\\u0061yload\":" + p + ",\"signature\":" + s + "}",
        "{\"payload\":" + p + ",\"signature\":" + s +
            R"(,"version":1,"meta":{"payload":"x","signature":[null,true,1.5,{"a":{}}]},"k":"é"})",
    };
    for (const auto& manifest : accepted) {
        EXPECT_EQ(verify(ManifestSigner::bytes(manifest)), goodRecord()) << manifest;
    }

    // Wherever both members are present they are good, so the refusals come from the envelope's
    // form. The NUL is added as a string of its own, since it would end a C literal early. Unknown
    // members are ignored only in meaning: a repeated name, a bad byte or too deep nesting inside
    // one still spoils the envelope.
    const std::vector<std::string> rejected{
        "",
        "{}",
        "{\"payload\":" + p + "}",
        "{\"signature\":" + s + "}",
        "[{\"payload\":" + p + ",\"signature\":" + s + "}]",
        "{\"payload\":" + p + ",\"signature\":" + s + "}x",
        "{\"payload\":" + p + ",\"signature\":" + s + "}{}",
        "{\"payload\":" + p + ",\"signature\":" + s + "}" + std::string(1, '\0') + "x",
        "{\"payload\":" + p + ",\"payload\":" + p + ",\"signature\":" + s + "}",
        "{\"payload\":" + p + ",\"signature\":" + s + ",\"signature\":" + s + "}",
        "{\"payload\":" + p + ",\"signature\":" + s + ",\"x\":{\"a\":1,\"a\":1}}",
        "{\"payload\":[" + p + "],\"signature\":" + s + "}",
        "{\"payload\":" + p + ",\"signature\":null}",
        "{\"payload\":5,\"signature\":" + s + "}",
        "{\"payload\":" + p + ",\"signature\":" + s + ",\"x\":\"\xff\"}",
        "{\"payload\":" + p + ",\"signature\":" + s + ",\"x\":" + nestedArrays(JsonMembers::maxDepth + 1) +
            "}",
        "/**/{\"payload\":" + p + ",\"signature\":" + s + "}",
    };
    for (const auto& manifest : rejected) {
        EXPECT_EQ(verify(ManifestSigner::bytes(manifest)), std::nullopt) << manifest;
    }
}

TEST_F(ReleaseInfoTest, AcceptsRecordVariants) {
    constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();
    constexpr auto int64Min = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::string name;
        std::string json;
        ReleaseInfo expected;
    };
    // Notes that are absent or null give no value, while an empty string stays an empty string.
    // 1.048576e6 is exactly 1048576, so that spelling is an integer too. In "Quillvoce-.deb.deb"
    // the part between the prefix and the final ".deb" is ".deb". nestedArrays counts the record
    // object, so maxDepth is the deepest nesting that passes.
    const std::vector<Case> cases{
        {"notes absent", recordJson({{"notes", std::nullopt}}),
         goodRecordWith([](auto& r) { r.notes.reset(); })},
        {"notes null", recordJson({{"notes", "null"}}), goodRecordWith([](auto& r) { r.notes.reset(); })},
        {"notes empty", recordJson({{"notes", "\"\""}}), goodRecordWith([](auto& r) { r.notes = ""; })},
        {"beta file", recordJson({{"file", "\"Quillvoce-2.1-beta.deb\""}}),
         goodRecordWith([](auto& r) { r.file = "Quillvoce-2.1-beta.deb"; })},
        {"one-letter file", recordJson({{"file", "\"Quillvoce-X.deb\""}}),
         goodRecordWith([](auto& r) { r.file = "Quillvoce-X.deb"; })},
        {"dots count as name characters", recordJson({{"file", "\"Quillvoce-.deb.deb\""}}),
         goodRecordWith([](auto& r) { r.file = "Quillvoce-.deb.deb"; })},
        {"digits-only digest", recordJson({{"sha256", "\"" + std::string(64, '0') + "\""}}),
         goodRecordWith([](auto& r) { r.sha256 = std::string(64, '0'); })},
        {"size 1", recordJson({{"size", "1"}}), goodRecordWith([](auto& r) { r.size = 1; })},
        {"largest size", recordJson({{"size", "9223372036854775807"}}),
         goodRecordWith([](auto& r) { r.size = int64Max; })},
        {"integral float lexeme", recordJson({{"build", "42.0"}, {"size", "1.048576e6"}}), goodRecord()},
        {"negative and zero builds", recordJson({{"build", "-9223372036854775808"}}),
         goodRecordWith([](auto& r) { r.build = int64Min; })},
        {"build -0", recordJson({{"build", "-0"}}), goodRecordWith([](auto& r) { r.build = 0; })},
        {"empty version", recordJson({{"version", "\"\""}}), goodRecordWith([](auto& r) { r.version = ""; })},
        {"unknown members of every kind",
         recordJson({}, R"("channel":"beta","x":[1,2.5,{"a":[null,true]}],"y":{})"), goodRecord()},
        {"nesting up to the limit", recordJson({}, "\"x\":" + nestedArrays(JsonMembers::maxDepth)),
         goodRecord()},
        {"members reordered",
         R"({"notes":"Schnellere Erkennung – 更快",)"
         R"("sha256":"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08",)"
         R"("size":1048576,"file":"Quillvoce-2.1.deb","build":42,"version":"2.1 «Frühling»"})",
         goodRecord()},
        {"surrounding white space", " \n" + recordJson() + "\r\n\t", goodRecord()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(verifyRecord(c.json), c.expected) << c.name;
    }
}

TEST_F(ReleaseInfoTest, RejectsUnacceptableFileNames) {
    const std::string_view names[]{
        R"(Quillvoce-.deb)",       R"(Quillvoce-2.1.dmg)",
        R"(quillvoce-2.1.deb)",    R"(Quillvoce-2/1.deb)",
        R"(../Quillvoce-2.1.deb)", R"(Quillvoce-2.1.deb\n)",
        R"(Quillvoce-2.1.deb )",   R"( Quillvoce-2.1.deb)",
        R"(Quillvoce-2 1.deb)",    R"(Quillvoce-2_1.deb)",
        R"(Quillvoce-2.1.DEB)",    R"(Quillvoce2.1.deb)",
        R"(Quillvoce-2\\1.deb)",   R"(Quillvoce-2.1.deb\u0000)",
        R"(Quillvoce-Grüße.deb)",  R"(Quillvoce-2.1.deb/..)",
        R"(Quillvoce-)",           R"(Quillvoce-2.1.deb.)",
        R"(Quillvoce-2.1)",        R"()",
        R"(Quillvoce-2.1.pkg)",
    };
    for (std::string_view name : names) {
        EXPECT_EQ(verifyRecord(recordJson({{"file", "\"" + std::string(name) + "\""}})), std::nullopt)
            << name;
    }
}

TEST_F(ReleaseInfoTest, RejectsUnacceptableDigestsAndSizes) {
    const std::string digest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    std::string upper = digest;
    // Only a to f are raised and the digits stay, so the result is the same number in the other
    // case.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c; });
    // Each text breaks one rule: the ones with "g" or a space inside keep the length of 64, and
    // those of 63 or 65 keep to valid digits.
    const std::vector<std::pair<std::string, std::string>> digests{
        {"uppercase", upper},
        {"63 digits", digest.substr(1)},
        {"65 digits", digest + "0"},
        {"not hexadecimal", "g" + digest.substr(1)},
        {"line end after", digest + "\\n"},
        {"space inside", digest.substr(0, 32) + " " + digest.substr(33)},
        {"empty", ""},
    };
    for (const auto& [name, text] : digests) {
        EXPECT_EQ(verifyRecord(recordJson({{"sha256", "\"" + text + "\""}})), std::nullopt) << name;
    }
    // A size must be at least 1. "-0" reads as plain zero, which a build may be but a size may
    // not.
    for (std::string size : {"0", "-1", "-0", "-9223372036854775808"}) {
        EXPECT_EQ(verifyRecord(recordJson({{"size", size}})), std::nullopt) << size;
    }
}

TEST_F(ReleaseInfoTest, RejectsMissingOrMistypedMembers) {
    for (const auto& m : goodMembers) {
        // Notes are the one optional member; leaving them out is an accepted variant.
        if (m.name != "notes") {
            EXPECT_EQ(verifyRecord(recordJson({{m.name, std::nullopt}})), std::nullopt)
                << "without " << m.name;
        }
    }
    // No value is converted to the wanted type: 2.1 without quotes is a number and no version, and
    // "42" in quotes is no build. Null is refused for the required members, while for notes it
    // means the same as absent and so is not listed.
    const std::vector<Member> mistyped{
        {"version", "2.1"},
        {"version", "null"},
        {"version", R"(["2.1"])"},
        {"build", R"("42")"},
        {"build", "true"},
        {"build", "null"},
        {"build", "{}"},
        {"file", "null"},
        {"file", "5"},
        {"size", R"("1048576")"},
        {"size", "[1048576]"},
        {"sha256", "null"},
        {"sha256", "123"},
        {"notes", "5"},
        {"notes", "false"},
        {"notes", "[]"},
        {"notes", R"({"de":"x"})"},
    };
    for (const auto& m : mistyped) {
        EXPECT_EQ(verifyRecord(recordJson({m})), std::nullopt) << m.name << ": " << *m.json;
    }
}

TEST_F(ReleaseInfoTest, RejectsNumbersThatAreNotIntegersOfTheField) {
    // 42.000000000000000001 would round to the good build number as a double, and
    // 9.2233720368547758075e18 is half a unit above the largest 64-bit integer.
    const std::string_view numbers[]{"1.5",
                                     "42.000000000000000001",
                                     "4.25e1",
                                     "1e400",
                                     "-1e400",
                                     "1e-400",
                                     "9223372036854775808",
                                     "-9223372036854775809",
                                     "18446744073709551616",
                                     "9.2233720368547758075e18",
                                     "1e19"};
    for (std::string_view number : numbers) {
        // Both fields are tried, because build has no lower limit of its own that could hide a
        // wrong conversion of the negative numbers, as the minimum for size would.
        for (std::string name : {"build", "size"}) {
            EXPECT_EQ(verifyRecord(recordJson({{name, std::string(number)}})), std::nullopt)
                << name << " " << number;
        }
    }
}

TEST_F(ReleaseInfoTest, RejectsPayloadsThatAreNotOneStrictJsonObject) {
    const std::string good = recordJson();
    // All of these are encoded and signed correctly, so the strict parser alone has to refuse
    // them. The repeated "build" carries the same value as the first, which does not excuse it.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"duplicate build", recordJson({}, "\"build\":42")},
        {"duplicate notes", recordJson({}, "\"notes\":null")},
        {"duplicate unknown member", recordJson({}, "\"x\":1,\"x\":1")},
        {"duplicate inside an unknown member", recordJson({}, R"("x":[{"a":1,"a":2}])")},
        {"invalid UTF-8 in a field", recordJson({{"version", "\"2.1 \xff\""}})},
        {"overlong UTF-8 in a field", recordJson({{"notes", "\"\xc0\xaf\""}})},
        {"UTF-8 encoded surrogate", recordJson({{"notes", "\"\xed\xa0\x80\""}})},
        {"unpaired surrogate escape", recordJson({{"notes", R"("\ud800")"}})},
        {"invalid UTF-8 in an unknown member", recordJson({}, "\"x\":\"\xfe\"")},
        {"nesting beyond the limit", recordJson({}, "\"x\":" + nestedArrays(JsonMembers::maxDepth + 1))},
        {"very deep nesting",
         recordJson({}, "\"x\":" + std::string(100'000, '[') + std::string(100'000, ']'))},
        {"trailing garbage", good + "x"},
        {"second object", good + "{}"},
        {"trailing NUL", good + std::string(1, '\0')},
        {"array at the top", "[" + good + "]"},
        {"string at the top", "\"x\""},
        {"empty", ""},
        {"truncated", good.substr(0, good.size() - 1)},
    };
    for (const auto& [name, json] : cases) {
        EXPECT_EQ(verifyRecord(json), std::nullopt) << name;
    }
}

// A valid signature over text that is not base64url, or decodes to nothing usable, still yields nothing.
TEST_F(ReleaseInfoTest, RejectsCorrectlySignedPayloadsThatDoNotDecode) {
    // A single base64 character holds six bits, less than one byte. The long run of one valid
    // character shows that text in the right alphabet still has to decode to a JSON object.
    const std::vector<std::string> payloads{
        "", "A", "eyJ9", "eyJ!fQ", "e yJ9", "ZXlK\xc3\xa9", "====", std::string(1 << 20, 'A')};
    for (const auto& payload : payloads) {
        // The message shows only the start, as one payload is a megabyte long.
        EXPECT_EQ(verifyPayload(payload), std::nullopt) << payload.substr(0, 16);
    }
}

TEST_F(ReleaseInfoTest, HandlesMegabyteManifests) {
    std::string notes;
    while (notes.size() < (1 << 20)) {
        // The piece is 10 bytes of whole characters, so the notes end at 1,048,580 bytes without a
        // split character.
        notes += "ä€🎤 ";
    }
    EXPECT_EQ(verifyRecord(recordJson({{"notes", "\"" + notes + "\""}})),
              goodRecordWith([&](ReleaseInfo& r) { r.notes = notes; }));

    // The fixed seed repeats the same noise on each run, so a failure can be reproduced.
    std::mt19937 random(99);
    // Draws int and narrows afterwards, since the standard does not allow the distribution a type
    // of one byte.
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::uint8_t> noise(1 << 20);
    for (auto& b : noise) {
        b = static_cast<std::uint8_t>(byte(random));
    }
    EXPECT_EQ(verify(noise), std::nullopt);
    // A megabyte of openers must end at the depth limit instead of going one call deeper for each
    // byte.
    EXPECT_EQ(verify(std::vector<std::uint8_t>(1 << 20, '[')), std::nullopt);
    EXPECT_EQ(verify(std::vector<std::uint8_t>(1 << 20, '{')), std::nullopt);
    // One bad byte after a megabyte of valid text still refuses the whole record; nothing read
    // before it is handed out.
    EXPECT_EQ(verifyRecord(recordJson({{"notes", "\"" + notes + "\xff\""}})), std::nullopt);
}

TEST_F(ReleaseInfoTest, RejectsEveryTruncationOfAGoodManifest) {
    const auto manifest = signer.manifest(recordJson());
    ASSERT_TRUE(verify(manifest));
    // Runs from no bytes to all but the last. This needs a manifest whose last byte matters: with
    // white space after the closing brace, the longest cut would still verify.
    for (std::size_t length = 0; length < manifest.size(); ++length) {
        EXPECT_EQ(verify({manifest.begin(), manifest.begin() + static_cast<std::ptrdiff_t>(length)}),
                  std::nullopt)
            << length;
    }
}

} // namespace
} // namespace quillvoce
