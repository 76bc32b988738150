#pragma once

// Damaged, random and hostile state blocks, as a host hands them to a
// plug-in when it opens a damaged project: the ones that once brought the
// plug-in down by name, and seeded random ones (the same on every platform:
// the generator is fully specified by the standard). The VST3 test hands
// them to IComponent::setState, the 32-bit Windows test to the VST2 chunk
// calls.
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

/** Saved documents with one attribute value damaged by stray UTF-8 bytes and
    broken character references: each made the XML parser loop for ever. */
std::vector<NamedBlock> hangingDocuments (const std::string& document);

/** A few bytes of block flipped, replaced, cut, inserted, or a length field
    rewritten. */
void mutate (Rng& random, Bytes& block);

/** A random block: a bare trailer, junk, or a mutated copy of saved. */
Bytes randomBlock (Rng& random, const Bytes& saved);
} // namespace sorvane::host::damaged
