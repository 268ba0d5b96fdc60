// Huffman code lengths and canonical codes.
//
// The lengths come from the classic two-queue construction: the used symbols sorted by
// frequency are the leaves; the two lightest of the leaves and of the inner nodes made so far
// are joined again and again, and since the inner nodes are made in order of weight, the two
// lightest are always at the heads of the two queues. A leaf's depth is its code length.
//
// The stream allows 16 bits at most. When the tree is deeper, every deeper leaf is lifted to
// depth 16, which makes the code over-full; then, as often as it is over-full by one 16-bit
// slot, one leaf of depth 16 is dropped and a shallower leaf is split into two one level deeper
// (which keeps the sum). The lengths are then handed out again by frequency: the longest to the
// rarest symbols. The result is complete, as every reader requires.
//
// Canonical codes are assigned as in DEFLATE: the shortest length starts at all zeros, each next
// code is the previous plus one, shifted left whenever the length grows; symbols of one length
// take their codes in increasing order.
#include "Huffman.h"

#include <algorithm>
#include <vector>

namespace tovra::lha
{

unsigned BuildCodeLengths(const std::uint32_t* freq, unsigned count, std::uint8_t* lengths)
{
    std::vector<unsigned> leaves;
    leaves.reserve(count);
    for (unsigned s = 0; s < count; ++s)
    {
        lengths[s] = 0;
        if (freq[s] != 0)
        {
            leaves.push_back(s);
        }
    }
    const auto used = static_cast<unsigned>(leaves.size());
    if (used < 2)
    {
        return used;
    }
    std::stable_sort(leaves.begin(), leaves.end(),
                     [freq](unsigned a, unsigned b) { return freq[a] < freq[b]; });

    // Nodes 0..used-1 are the leaves in order of weight, used.. the inner nodes as they are made.
    const unsigned nodes = 2 * used - 1;
    std::vector<std::uint64_t> weight(nodes);
    std::vector<unsigned> parent(nodes, 0);
    for (unsigned i = 0; i < used; ++i)
    {
        weight[i] = freq[leaves[i]];
    }
    unsigned nextLeaf   = 0;
    unsigned nextInner  = used;
    const auto lightest = [&](unsigned made) {
        if (nextLeaf < used && (nextInner >= made || weight[nextLeaf] <= weight[nextInner]))
        {
            return nextLeaf++;
        }
        return nextInner++;
    };
    for (unsigned made = used; made < nodes; ++made)
    {
        const unsigned a = lightest(made);
        const unsigned b = lightest(made);
        weight[made]     = weight[a] + weight[b];
        parent[a] = parent[b] = made;
    }
    std::vector<unsigned> depth(nodes, 0);
    unsigned lengthCount[64] = {};
    for (unsigned i = nodes - 1; i-- > 0;)
    {
        depth[i] = depth[parent[i]] + 1;
    }
    for (unsigned i = 0; i < used; ++i)
    {
        lengthCount[std::min(depth[i], kMaxCodeLength)]++;
    }

    // Lift the leaves deeper than 16 and mend the over-full code.
    std::uint64_t kraft = 0;
    for (unsigned len = 1; len <= kMaxCodeLength; ++len)
    {
        kraft += static_cast<std::uint64_t>(lengthCount[len]) << (kMaxCodeLength - len);
    }
    while (kraft > (std::uint64_t{1} << kMaxCodeLength))
    {
        lengthCount[kMaxCodeLength]--;
        for (unsigned len = kMaxCodeLength - 1; len > 0; --len)
        {
            if (lengthCount[len] != 0)
            {
                lengthCount[len]--;
                lengthCount[len + 1] += 2;
                break;
            }
        }
        --kraft;
    }

    // The longest codes to the rarest symbols (leaves are sorted by rising frequency).
    unsigned leaf = 0;
    for (unsigned len = kMaxCodeLength; len > 0; --len)
    {
        for (unsigned k = 0; k < lengthCount[len]; ++k)
        {
            lengths[leaves[leaf++]] = static_cast<std::uint8_t>(len);
        }
    }
    return used;
}

void MakeCanonicalCodes(const std::uint8_t* lengths, unsigned count, std::uint16_t* codes)
{
    unsigned lengthCount[kMaxCodeLength + 1] = {};
    for (unsigned s = 0; s < count; ++s)
    {
        lengthCount[lengths[s]]++;
    }
    lengthCount[0]                    = 0;
    unsigned next[kMaxCodeLength + 2] = {};
    unsigned code                     = 0;
    for (unsigned len = 1; len <= kMaxCodeLength; ++len)
    {
        code      = (code + lengthCount[len - 1]) << 1;
        next[len] = code;
    }
    for (unsigned s = 0; s < count; ++s)
    {
        codes[s] = lengths[s] == 0 ? 0 : static_cast<std::uint16_t>(next[lengths[s]]++);
    }
}

} // namespace tovra::lha
