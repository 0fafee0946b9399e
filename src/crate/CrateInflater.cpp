/*
 * Wraps ISA-L's raw inflate. The state is allocated with malloc, initialised once and released by
 * the SFree deleter. Inflate points the output at the caller's buffer on each call and maps the
 * library's status and block state to the three results.
 */
#include "CrateInflater.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <cstdlib>

void CCrateInflater::SFree::operator()(inflate_state* state) const
{
    std::free(state);
}

CCrateInflater::CCrateInflater() : m_state(static_cast<inflate_state*>(std::malloc(sizeof(inflate_state))))
{
    if (m_state)
        isal_inflate_init(m_state.get());  // raw deflate data, a 32 KiB window
}

CCrateInflater::~CCrateInflater() = default;

int CCrateInflater::NeedsInput() const
{
    return m_state->avail_in == 0;
}

void CCrateInflater::SetInput(const unsigned char* data, int length)
{
    m_state->next_in = const_cast<unsigned char*>(data);  // only read
    m_state->avail_in = static_cast<uint32_t>(length);
}

CCrateInflater::EResult CCrateInflater::Inflate(unsigned char* plain, int room, int* produced)
{
    // This is taken before the call, since whether input was already exhausted on entry decides
    // whether an empty yield means a cut-short stream.
    const bool inputExhausted = NeedsInput();
    m_state->next_out = plain;
    m_state->avail_out = static_cast<uint32_t>(room);
    const int status = isal_inflate(m_state.get());
    *produced = room - static_cast<int>(m_state->avail_out);
    if (status != ISAL_DECOMP_OK)
        return kDamaged;
    if (m_state->block_state == ISAL_BLOCK_FINISH)
        return kEnd;
    // Without new input a call that yields nothing can never yield more.
    return inputExhausted && *produced == 0 ? kDamaged : kMore;
}

uint32_t CrateCrc32(uint32_t crc, const unsigned char* data, size_t length)
{
    return crc32_gzip_refl(crc, data, length);
}
