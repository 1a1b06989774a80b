// The .CMP decoder: header, the method's decoder from the table of
// cmp/methods.h, and the checks after the data; format in
// docs/cmp-format.md. All state is in the stream the caller passes: the DOS
// unpacker has one 64 KB segment and no heap.
#include "cmp/decode.h"

#include "cmp/decode_stream.h"

namespace cmpdec {

namespace {

bool read_more(stream& s) {
  if (s.at_end || s.failure != CMP_OK)
    return false;
  uint16_t got = 0;
  if (s.src->read(s.src->ctx, s.in, IN_BUFFER_SIZE, &got) != 0) {
    s.failure = CMP_READ_FAILED;
    return false;
  }
  if (got > IN_BUFFER_SIZE) {  // a source that lies is a read failure
    s.failure = CMP_READ_FAILED;
    return false;
  }
  if (got == 0) {
    s.at_end = true;
    return false;
  }
  s.in_pos = 0;
  s.in_len = got;
  return true;
}

}  // namespace

bool refill(stream& s) {
  const bool more = read_more(s);
  cmpwin::attach();
  return more;
}

cmp_result hand_over(stream& s, uint16_t n) {
  word_sums_update(&s.check, s.out, n);
  s.out_done += n;
  const int failed = s.sink->write(s.sink->ctx, s.out, n);
  cmpwin::attach();
  return failed != 0 ? CMP_WRITE_FAILED : CMP_OK;
}

cmp_result put_run(stream& s, const uint8_t* from, uint16_t count) {
  while (count != 0) {
    uint16_t fill = static_cast<uint16_t>(s.out_pos - s.out_done);
    uint16_t m = static_cast<uint16_t>(OUT_CHUNK - fill);
    if (m > count)
      m = count;
    dos::near_copy(s.out + fill, from, m);
    from += m;
    count = static_cast<uint16_t>(count - m);
    s.out_pos += m;
    if (fill + m == OUT_CHUNK) {
      const cmp_result r = hand_over(s, OUT_CHUNK);
      if (r != CMP_OK)
        return r;
    }
  }
  return CMP_OK;
}

cmp_result put_rest(stream& s) {
  return s.out_pos != s.out_done ? hand_over(s, static_cast<uint16_t>(s.out_pos - s.out_done)) : CMP_OK;
}

cmp_result flush_out(stream& s) {
  const uint16_t n = static_cast<uint16_t>(s.out_pos - s.out_done);
  if (n == 0)
    return CMP_OK;
  cmpwin::read(static_cast<uint16_t>(s.out_done), s.out, n);
  return hand_over(s, n);
}

}  // namespace cmpdec

using cmpdec::stream;

namespace {

using method_decoder = cmp_result (*)(stream& s, uint32_t length);

#define CMP_DECODER_ROW(NAME, NUMBER, SUFFIX, TEXT, WINDOW) cmp_decode_##SUFFIX,
constexpr method_decoder DECODERS[] = {CMP_METHODS(CMP_DECODER_ROW)};
#undef CMP_DECODER_ROW
#define CMP_WINDOW_ROW(NAME, NUMBER, SUFFIX, TEXT, WINDOW) WINDOW,
constexpr uint8_t COPIES_FROM_OUTPUT[] = {CMP_METHODS(CMP_WINDOW_ROW)};
#undef CMP_WINDOW_ROW
#define CMP_DECODER_CHECK(NAME, NUMBER, SUFFIX, TEXT, WINDOW) \
  static_assert(CMP_METHOD_##NAME == NUMBER && NUMBER < CMP_METHOD_COUNT, "methods.h: rows in number order");
CMP_METHODS(CMP_DECODER_CHECK)
#undef CMP_DECODER_CHECK
static_assert(sizeof DECODERS / sizeof DECODERS[0] == CMP_METHOD_COUNT, "a decoder per method");

bool more_input(stream& s) { return s.in_pos < s.in_len || cmpdec::refill(s); }

}  // namespace

void cmp_place_window(uint16_t segment) { cmpwin::place(segment); }

static_assert(sizeof(stream) == CMP_DECODER_STATE_SIZE, "cmp/decode.h publishes the state's size: mend it there");
static_assert(alignof(stream) <= alignof(cmp_decoder), "the state's block is aligned as the state");

namespace {
// The block a caller owns holds the state and nothing else.
stream& stream_of(cmp_decoder& d) { return *reinterpret_cast<stream*>(d.state); }
}  // namespace

uint16_t cmp_window_paragraphs(const cmp_header& h) {
  if (!COPIES_FROM_OUTPUT[h.method])
    return 0;
  // In 16-bit steps: the 32-bit ones cost EXPLODE more code.
  if (h.length >> 16)
    return CMP_WINDOW_PARAGRAPHS;
  const uint16_t bytes = static_cast<uint16_t>(h.length);
  return static_cast<uint16_t>((bytes >> 4) + ((bytes & 15) != 0));
}

cmp_result cmp_decode_header(cmp_decoder& d, const cmp_source& in, cmp_header* header) {
  stream& s = stream_of(d);
  s.src = &in;
  s.sink = nullptr;
  s.in_pos = s.in_len = 0;
  s.at_end = false;
  s.failure = CMP_OK;
  s.out_pos = s.out_done = 0;

  uint8_t raw[CMP_HEADER_SIZE];
  uint16_t have = 0;
  while (have < CMP_HEADER_SIZE) {
    const uint8_t b = cmpdec::next_byte(s);
    if (s.failure != CMP_OK)
      break;
    raw[have++] = b;
  }
  if (s.failure == CMP_READ_FAILED)
    return CMP_READ_FAILED;
  if (have < CMP_HEADER_SIZE) {
    // Too short for a header: say "not a .CMP" unless it began like one.
    if (have == 0)
      return CMP_NOT_CMP;
    for (uint16_t i = 0; i < have && i < CMP_SIGNATURE_SIZE; i++)
      if (raw[i] != CMP_SIGNATURE[i])
        return CMP_NOT_CMP;
    return CMP_TRUNCATED;
  }
  const cmp_result r = cmp_parse_header(raw, header);
  s.check = cmp_check_start(raw);
  return r;
}

cmp_result cmp_decode_data(cmp_decoder& d, const cmp_sink& out, const cmp_header& h) {
  stream& s = stream_of(d);
  s.sink = &out;
  cmpwin::bound(static_cast<uint32_t>(cmp_window_paragraphs(h)) << 4);
  cmpwin::attach();
  cmp_result r = DECODERS[h.method](s, h.length);
  // A decoder that stops short of the length is as damaged as its stream.
  if (r == CMP_OK && s.out_pos != h.length)
    r = CMP_CORRUPT;
  if (r == CMP_OK)
    r = cmpdec::flush_out(s);
  if (r != CMP_OK)
    return r;
  if (s.check != h.check)
    return CMP_BAD_CHECK;
  // Bytes beyond what the header's length accounts for.
  if (more_input(s))
    return CMP_BAD_LENGTH;
  if (s.failure == CMP_READ_FAILED)
    return CMP_READ_FAILED;
  return CMP_OK;
}

cmp_result cmp_decode(cmp_decoder& d, const cmp_source& in, const cmp_sink& out, cmp_header* header_out) {
  cmp_header h;
  const cmp_result r = cmp_decode_header(d, in, &h);
  if (r != CMP_OK)
    return r;
  if (header_out)
    *header_out = h;
  return cmp_decode_data(d, out, h);
}
