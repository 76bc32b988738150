/*
 * Builds the hostile state blocks and damaged documents that the header declares. Some are fixed,
 * named cases built from a saved state; the others are random ones drawn from the caller's Rng, so
 * one seed gives one sequence. A block is the framework's binary XML, which is "VC2!", a 4-byte
 * little-endian length, the text and a zero. It may be followed by a trailer: an 8-byte zero,
 * private data, an 8-byte size and the magic text. The mutators write straight into the fixed
 * offsets of those fields: the length at bytes 4 to 7, and the size 23 bytes from the end.
 */
#include "DamagedStates.h"

#include <cstring>

namespace sorvane::host::damaged
{
// Its 15 characters close each trailer built here; with the 8-byte size field before them they
// make the 23 bytes that mutate and the wrap-around case count back from the end.
const char* const privateDataMagic = "JUCEPrivateData";

// withValue looks these up with a leading space, so a name matches only when it appears exactly so
// in the saved document.
const char* const attributeNames[16] = { "dbEnable", "dbSideChain", "dbHPEnable", "dbInput", "dbRMS", "dbWide",
                                         "dbHP", "dbKnee", "dbRatio", "dbThreshold", "dbAttack", "dbRelease",
                                         "dbOutput", "dbLimit", "dbWet", "dbMSInput" };

namespace
{
// Lowest byte first: value 0x0102 with bytes 2 gives 02 01, and any bits above 8 * bytes are
// dropped.
void appendLittleEndian (Bytes& block, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        block.push_back ((uint8_t) (value >> (8 * i)));
}

// A trailer with no document, zero field or private data in front of it: 8 size bytes then the
// magic, 23 bytes in all.
Bytes onlyTrailer (uint64_t claimedSize)
{
    Bytes block;
    appendLittleEndian (block, claimedSize, 8);
    block.insert (block.end(), privateDataMagic, privateDataMagic + std::strlen (privateDataMagic));
    return block;
}

// depth 2 gives <a><a></a></a>: well-formed, only deep.
std::string nested (int depth)
{
    std::string xml;
    for (int i = 0; i < depth; ++i)
        xml += "<a>";
    for (int i = 0; i < depth; ++i)
        xml += "</a>";
    return xml;
}

std::string stateWith (const std::string& attributes)
{
    return "<MYPLUGINSETTINGS " + attributes + "/>";
}

// Where the value of each attribute lies in the document: [first, end).
std::vector<std::pair<size_t, size_t>> valueSpans (const std::string& document)
{
    // For x="0.5" the search finds the '=', the span starts two past it and ends at the closing
    // quote. A value whose quote never closes gives no span. Searching on from at + 2 steps past
    // the pair just found.
    std::vector<std::pair<size_t, size_t>> spans;
    for (size_t at = document.find ("=\""); at != std::string::npos; at = document.find ("=\"", at + 2))
        if (const auto end = document.find ('"', at + 2); end != std::string::npos)
            spans.emplace_back (at + 2, end);
    return spans;
}

std::string withValue (std::string document, const std::string& attribute, const std::string& value)
{
    // The leading space keeps a name from matching the end of a longer one. A missing attribute
    // gives an empty document rather than an unchanged one.
    const auto at = document.find (" " + attribute + "=\"");
    if (at == std::string::npos)
        return {};
    // Skips the space, '=' and opening quote: " dbKnee=" found at 100 puts the value at 100 + 6 +
    // 3 = 109.
    const auto first = at + attribute.size() + 3;
    // Replaces everything up to the closing quote, so the new value may be longer or shorter than
    // the old one.
    document.replace (first, document.find ('"', first) - first, value);
    return document;
}
} // namespace

Bytes xmlBlock (const std::string& xml)
{
    Bytes block { 'V', 'C', '2', '!' };
    // The length counts the zero pushed at the end: "<a/>" has 4 characters and stores 5.
    appendLittleEndian (block, xml.size() + 1, 4);
    block.insert (block.end(), xml.begin(), xml.end());
    block.push_back (0);
    return block;
}

Bytes withTrailer (Bytes block, const Bytes& privateData, uint64_t claimedSize)
{
    // The 8 zero bytes sit between the document and the private data. claimedSize is written as
    // given, whatever privateData's length.
    appendLittleEndian (block, 0, 8);
    block.insert (block.end(), privateData.begin(), privateData.end());
    appendLittleEndian (block, claimedSize, 8);
    block.insert (block.end(), privateDataMagic, privateDataMagic + std::strlen (privateDataMagic));
    return block;
}

std::vector<NamedBlock> namedBlocks (const Bytes& saved)
{
    // Strips what withTrailer appends for empty private data, 8 + 8 + 15 = 31 bytes, assuming
    // saved ends that way. Each case below then builds its own trailer on the same document.
    const auto good = Bytes (saved.begin(), saved.end() - (long) (std::strlen (privateDataMagic) + 16));
    // Claims at the edges: ~0ull - 22 plus the 23 trailer bytes wraps to zero. good.size() + 8
    // covers the document and the zero field exactly. saved.size() is 23 more than the bytes in
    // front of its size field.
    std::vector<NamedBlock> blocks {
        // An unchecked trailer size sent the wrapper outside the block; the
        // 23-byte one was enough for a heap-buffer-overflow.
        { "TrailerAloneClaimingAllBytes", onlyTrailer (~0ull) },
        { "TrailerAloneClaimingOneByte", onlyTrailer (1) },
        { "TrailerAloneClaimingZero", onlyTrailer (0) },
        { "TrailerClaimingMoreThanTheBlock", withTrailer (good, {}, saved.size()) },
        { "TrailerClaimingTwoToTheSixtyThree", withTrailer (good, {}, 1ull << 63) },
        { "TrailerClaimingOneLessThanWrapAround", withTrailer (good, {}, ~0ull - 22) },
        { "TrailerClaimingTheWholeBlockExactly", withTrailer (good, {}, good.size() + 8) },
        // Counts and depths in the private data: the huge array hung the
        // host, the deep nesting crashed it.
        { "PrivateDataWithHugeChildCount", withTrailer (good, { 'J', 0, 1, 0, 4, 0xff, 0xff, 0xff, 0x7f }, 9) },
        { "PrivateDataWithHugeArray", withTrailer (good, { 'J', 0, 1, 1, 'B', 0, 1, 5, 7, 4, 0xff, 0xff, 0xff, 0x7f }, 14) },
        { "PrivateDataWithHugeBinary", withTrailer (good, { 'J', 0, 1, 1, 'B', 0, 4, 0xff, 0xff, 0xff, 0x7f, 8 }, 12) },
        { "DeeplyNestedPrivateData", [&good]
          {
              // Each level: type "a", no properties, one child.
              Bytes tree;
              // 100000 levels of 6 bytes give 600000 bytes of private data, and the claimed size
              // matches them exactly.
              for (int i = 0; i < 100000; ++i)
                  tree.insert (tree.end(), { 'a', 0, 1, 0, 1, 1 });
              return withTrailer (good, tree, tree.size());
          }() },
        // Damaged text ending in an incomplete UTF-8 sequence made the XML
        // parser read past its buffer.
        { "UnterminatedQuote", xmlBlock ("<MYPLUGINSETTINGS dbKnee=\"0.5") },
        { "UnterminatedQuoteEndingInLeadByte", xmlBlock ("<MYPLUGINSETTINGS dbKnee=\"0.5\xf0") },
        { "TagNameEndingInLeadByte", xmlBlock ("<MYPLUGINSETTINGS\xf4") },
        { "TextEndingInLeadByte", xmlBlock ("<MYPLUGINSETTINGS>\xe2\x82") },
        // Deep XML nesting exhausted the stack.
        { "DeeplyNestedElements", xmlBlock (nested (30000)) },
        { "DeeplyNestedInsideTheState", xmlBlock ("<MYPLUGINSETTINGS dbKnee=\"0.25\">" + nested (5000) + "</MYPLUGINSETTINGS>") },
        // Lengths and sizes far beyond the usual.
        { "LengthFieldBeyondTheBlock", [] { auto b = xmlBlock (stateWith ("x=\"0.5\"")); b[7] = 0x7f; return b; }() },
        { "HugeAttribute", xmlBlock (stateWith ("x=\"" + std::string (1 << 20, '7') + "\"")) },
        { "HugeAttributeName", xmlBlock (stateWith (std::string (1 << 20, 'x') + "=\"1\"")) },
        { "ManyAttributes", [] { std::string a; for (int i = 0; i < 20000; ++i) a += "x=\"0.3\" "; return xmlBlock (stateWith (a)); }() },
    };
    return blocks;
}

std::vector<NamedDocument> namedDocuments (const std::string& saved)
{
    // Each entry names the damaged attribute and the number it should read as, the leading digits
    // before the stray bytes (0.267 for Release). nullptr names no single damaged attribute.
    std::vector<NamedDocument> documents {
        { "InputWithStrayBytesAroundAnEntity", withValue (saved, "dbInput", "0&\xBB\x88#;.5"), "dbInput", 0.0 },
        { "KneeWithStrayBytesAndACutSequence", withValue (saved, "dbKnee", "0\xAD;&\xBB\xA8.\xD4" "0"), "dbKnee", 0.0 },
        { "ReleaseWithStrayBytesAndTwoAmpersands", withValue (saved, "dbRelease", "0.2670000&\xBB\x85" "195#50&3235"), "dbRelease", 0.267 },
        // Text after a processing instruction inside the element looped in
        // plain ASCII.
        { "TextAfterAProcessingInstruction", saved.substr (0, saved.size() - 2) + "><?p?>x</MYPLUGINSETTINGS>", nullptr, 0.0 },
    };

    // The saved Ratio value with two of its bytes replaced: 0.4\xBB\xA6...
    // An '&' with no ';' anywhere after it: the document does not parse, and
    // the state is ignored.
    auto ratio = saved;
    // The searched text is 10 characters, so value is the first character of the Ratio value, and
    // the two bytes replaced are its fourth and fifth.
    const auto value = ratio.find (" dbRatio=\"") + 10;
    ratio.replace (value + 3, 2, "\xBB\xA6");
    // Inserted at the front, so this case comes first in the list.
    documents.insert (documents.begin(), { "RatioWithTwoBytesReplaced", ratio, nullptr, 0.0 });
    return documents;
}

std::string withInsertions (Rng& random, std::string document)
{
    // A uniform pick from 0 to n - 1.
    auto below = [&random] (size_t n) { return (size_t) (random() % n); };
    // 1 to 3 insertions. The spans are found again on each pass because the previous insertion
    // moved every offset after it.
    for (auto n = 1 + below (3); n > 0; --n)
    {
        const auto spans = valueSpans (document);
        const auto& span = spans[below (spans.size())];
        std::string bytes;
        for (auto k = 1 + below (3); k > 0; --k)
        {
            switch (below (4))
            {
                case 0: bytes += (char) (0x80 + below (0x40)); break; // any continuation byte
                case 1: bytes += "\xA6\xBB\xA3\xA2\xBC\xBE"[below (6)]; break; // one that reads as & ; # " < >
                case 2: bytes += (char) (0xc0 + below (0x40)); break; // lead or invalid byte
                default: bytes += "&;#"[below (3)]; break;
            }
        }
        // The offset runs from span.first to span.second inclusive, so bytes can land before the
        // value's first character or right before its closing quote.
        document.insert (span.first + below (span.second - span.first + 1), bytes);
    }
    return document;
}

void mutate (Rng& random, Bytes& block)
{
    // Gives 0 for n = 0, since an earlier step may cut the block to nothing.
    auto below = [&random] (size_t n) { return n == 0 ? 0 : (size_t) (random() % n); };
    // 1 to 6 changes, each reading the block's size afresh because earlier ones may resize it.
    for (int n = 1 + (int) below (6); n > 0; --n)
    {
        const size_t size = block.size();
        switch (below (6))
        {
            case 0: if (size > 0) block[below (size)] ^= (uint8_t) (1u << below (8)); break;
            case 1: if (size > 0) block[below (size)] = (uint8_t) random(); break;
            // Cuts to any length from 0 up to the full size; the full size leaves the block as it
            // was.
            case 2: block.resize (below (size + 1)); break;
            // 1 to 16 copies of one random byte, inserted at any position including the end.
            case 3: block.insert (block.begin() + (long) below (size + 1), 1 + below (16), (uint8_t) random()); break;
            case 4: // a new trailer size, anywhere from 0 to 2^64-1
                // Rewrites the 8 bytes starting 23 from the end, where the size field lies when
                // the block ends in size and magic. Half the time the value is any 64-bit number,
                // otherwise 0 to size + 31.
                if (size >= 23)
                {
                    const uint64_t claimed = below (2) ? (uint64_t) random() : (uint64_t) below (size + 32);
                    for (int i = 0; i < 8; ++i)
                        block[size - 23 + (size_t) i] = (uint8_t) (claimed >> (8 * i));
                }
                break;
            default: // a new XML length field
                // Bytes 4 to 7 hold the text length after "VC2!". Half the time the new value is
                // any 32-bit number, otherwise 0 to size + 7.
                if (size >= 8)
                {
                    const uint32_t length = below (2) ? (uint32_t) random() : (uint32_t) below (size + 8);
                    for (int i = 0; i < 4; ++i)
                        block[4 + (size_t) i] = (uint8_t) (length >> (8 * i));
                }
                break;
        }
    }
}

Bytes randomBlock (Rng& random, const Bytes& saved)
{
    // The bare trailer and the junk each take a quarter of the draws; the mutated copy takes the
    // other half.
    switch (random() % 4)
    {
        // The claim is either any 64-bit value or a small one from 0 to 63.
        case 0: return onlyTrailer (random() % 2 ? random() : random() % 64);
        case 1:
        {
            // 0 to 95 random bytes, half the time followed by a trailer claiming a random size.
            Bytes junk (random() % 96);
            for (auto& b : junk)
                b = (uint8_t) random();
            return random() % 2 ? withTrailer (junk, {}, random()) : junk;
        }
        default:
        {
            auto block = saved;
            mutate (random, block);
            return block;
        }
    }
}
} // namespace sorvane::host::damaged
