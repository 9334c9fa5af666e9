// The baseline for the decoder benchmark: LZHUF decoded literally as the
// format describes it, one bit at a time, the tree updated node by node, the
// output written in pieces of 4095 bytes. Plain C-style code, so that it can
// be built with any flags the fast decoder is built with.
#pragma once

#include <cstdint>

namespace literal {

struct State;

using Sink = void (*)(void* context, const uint8_t* data, uint32_t count);

// Working memory for one decoder (about 13 KB), reused between calls.
State* NewState();
void FreeState(State* state);

// Decodes the stream into the sink; returns the number of bytes produced.
uint64_t Decode(State* state, const uint8_t* stream, uint32_t streamLength, uint32_t declaredLength, Sink sink,
                void* context);

}  // namespace literal
