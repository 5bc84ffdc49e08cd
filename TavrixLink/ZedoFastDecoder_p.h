#ifndef TAVRIXLINK_ZEDOFASTDECODER_P_H
#define TAVRIXLINK_ZEDOFASTDECODER_P_H

#include <QtGlobal>

// Decoding of ZEDO frames 16 bytes at a time with SSSE3, for the processors
// that have it. It handles valid frames only: on anything irregular it gives
// up, and the codec decodes the frame the careful way, which tells what is
// wrong with it.
namespace ZedoFastDecoder {

// Whether this processor can run the fast decoder.
bool isAvailable();

// Decodes the frame at \a frame, whose terminator it finds itself before
// \a readableEnd, to \a out, which has room for 16 bytes more than there are
// up to \a readableEnd. Sets \a size to the message's size and \a terminator
// to the frame's end. Returns false, having set neither, for a frame that is
// not valid or not complete, and where the processor cannot run it.
bool decode(const uchar *frame, const uchar *readableEnd, uchar *out, int &size, const uchar *&terminator);

} // namespace ZedoFastDecoder

#endif
