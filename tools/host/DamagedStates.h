#pragma once

// Damaged, random and hostile state blocks, as a host hands them to a
// plug-in when it opens a damaged project: the ones that once brought the
// plug-in down or froze it by name, and seeded random ones (the same on every
// platform: the generator is fully specified by the standard). The host tests
// hand them to the VST3's IComponent::setState and the VST2's chunk calls, the
// 32-bit Windows test to the DLL's chunk calls.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace sorvane::host::damaged
{
using Bytes = std::vector<uint8_t>;
using Rng = std::mt19937_64;

/** The text that ends the VST3 wrapper's trailer. */
extern const char* const privateDataMagic;

/** The 16 attribute names of the saved document, in its order. */
extern const char* const attributeNames[16];

/** "VC2!", the 32-bit text length, the text: the framework's binary XML. */
Bytes xmlBlock (const std::string& xml);

/** The VST3 wrapper's trailer: a zero, private data, its size, the magic text. */
Bytes withTrailer (Bytes block, const Bytes& privateData, uint64_t claimedSize);

struct NamedBlock
{
    std::string name;
    Bytes block;
};

/** One of each kind of hostile block, the ones that crashed the plug-in, made
    it read outside the block or hang among them. saved is a state block as
    the VST3 wrapper writes it (document and trailer); document is the
    plug-in's own saved document text. */
std::vector<NamedBlock> namedBlocks (const Bytes& saved);

/** A saved document with damage in one attribute value. */
struct NamedDocument
{
    const char* name;
    std::string document;
    const char* damagedAttribute; // reads as its leading number; the others restore as saved (or stay, when ignored)
    double damagedValue;
};

/** The damaged states that froze the host, made from the plug-in's saved
    document: bytes 0x80-0xBF without a lead byte read as one character each,
    0xA6 as '&' and 0xBB as ';'. */
std::vector<NamedDocument> namedDocuments (const std::string& saved);

/** 1-3 insertions of 1-3 bytes each into attribute values: high bytes, stray
    continuation bytes (often those that read as markup) and the characters
    that make up entities. */
std::string withInsertions (Rng& random, std::string document);

/** A few bytes of block flipped, replaced, cut, inserted, or a length field
    rewritten. */
void mutate (Rng& random, Bytes& block);

/** A random block: a bare trailer, junk, or a mutated copy of saved. */
Bytes randomBlock (Rng& random, const Bytes& saved);
} // namespace sorvane::host::damaged
