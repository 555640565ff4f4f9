#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "common/limits.h"
#include "common/texts.h"
#include "imaging/checks.h"
#include "imaging/detail/pixel_rules.h"
#include "imaging/detail/sheet_readers.h"

// JPEG over libjpeg-turbo. Its errors end in a longjmp: every object with a destructor lives in
// JpegRead, outside the frames a jump leaves. Warnings that say the image data is damaged or cut
// short refuse the sheet (libjpeg would hand over grey or garbled rows); the others are kept as
// the load's warning.
namespace fenrik {
namespace {

// Progressive files may hold any number of scans, each a pass over the whole image; more than
// this is no scan of a sheet but a file built to stall the decoder.
constexpr int kMaxScans = 500;
constexpr std::size_t kReadBytes = 64 << 10;

struct JpegRead;

struct ErrorManager {
  jpeg_error_mgr pub;
  JpegRead* read;
};

struct SourceManager {
  jpeg_source_mgr pub;
  JpegRead* read;
};

struct JpegRead {
  int fd = -1;
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  SourceManager src{};
  jpeg_progress_mgr progress{};
  std::jmp_buf jump{};
  bool created = false;
  std::string error;
  std::string warning;
  bool damaged = false;
  std::vector<std::uint8_t> input = std::vector<std::uint8_t>(kReadBytes);
  StoredPixels stored;
  int width = 0, height = 0;
  std::int32_t xPpm = 0, yPpm = 0;
  UniqueDib dib;
  std::vector<std::uint8_t> row;

  ~JpegRead() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

JpegRead& Of(j_common_ptr cinfo) { return *reinterpret_cast<ErrorManager*>(cinfo->err)->read; }

std::string Format(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  return text;
}

void OnErrorExit(j_common_ptr cinfo) {
  JpegRead& r = Of(cinfo);
  if (r.error.empty()) r.error = Format(cinfo);
  std::longjmp(r.jump, 1);
}

bool DamagesImage(int code) {
  switch (code) {
    case JWRN_ARITH_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
      return true;
    default:
      return false;
  }
}

void OnMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages
  JpegRead& r = Of(cinfo);
  if (DamagesImage(cinfo->err->msg_code)) r.damaged = true;
  const std::string text = Format(cinfo);
  if (r.warning.size() < 1024 && r.warning.find(text) == std::string::npos) {
    if (!r.warning.empty()) r.warning += "; ";
    r.warning += text;
  }
}

void OnProgress(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxScans) {
    JpegRead& r = Of(cinfo);
    r.error = SystemText(TextId::kTooManyScans, {std::to_string(kMaxScans)});
    std::longjmp(r.jump, 1);
  }
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr cinfo) {
  JpegRead& r = *reinterpret_cast<SourceManager*>(cinfo->src)->read;
  ssize_t got;
  do got = ::read(r.fd, r.input.data(), r.input.size());
  while (got < 0 && errno == EINTR);
  if (got < 0) {
    r.error = SystemText(TextId::kCannotRead, {std::strerror(errno)});
    std::longjmp(r.jump, 1);
  }
  if (got == 0) {
    // As libjpeg's own sources do: a warning, then an end-of-image marker in place of the rest.
    WARNMS(cinfo, JWRN_JPEG_EOF);
    r.input[0] = 0xFF;
    r.input[1] = JPEG_EOI;
    got = 2;
  }
  cinfo->src->next_input_byte = r.input.data();
  cinfo->src->bytes_in_buffer = static_cast<std::size_t>(got);
  return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long bytes) {
  jpeg_source_mgr* src = cinfo->src;
  while (bytes > static_cast<long>(src->bytes_in_buffer)) {
    bytes -= static_cast<long>(src->bytes_in_buffer);
    FillInput(cinfo);
  }
  if (bytes > 0) {
    src->next_input_byte += bytes;
    src->bytes_in_buffer -= static_cast<std::size_t>(bytes);
  }
}

const char* ColorSpaceName(J_COLOR_SPACE space) {
  switch (space) {
    case JCS_CMYK:
      return SystemText(TextId::kCmyk).data();
    case JCS_YCCK:
      return SystemText(TextId::kYcckColour).data();
    default:
      return SystemText(TextId::kUnknownColourModel).data();
  }
}

// Reads the headers into r; false with r.error when libjpeg refused them.
bool ReadHeader(JpegRead& r) {
  if (setjmp(r.jump)) return false;
  r.cinfo.err = jpeg_std_error(&r.err.pub);
  r.err.read = &r;
  r.err.pub.error_exit = OnErrorExit;
  r.err.pub.emit_message = OnMessage;
  jpeg_create_decompress(&r.cinfo);
  r.created = true;
  r.src.read = &r;
  r.src.pub.init_source = InitSource;
  r.src.pub.fill_input_buffer = FillInput;
  r.src.pub.skip_input_data = SkipInput;
  r.src.pub.resync_to_restart = jpeg_resync_to_restart;
  r.src.pub.term_source = TermSource;
  r.cinfo.src = &r.src.pub;
  r.progress.progress_monitor = OnProgress;
  r.cinfo.progress = &r.progress;
  jpeg_read_header(&r.cinfo, TRUE);

  r.width = static_cast<int>(r.cinfo.image_width);
  r.height = static_cast<int>(r.cinfo.image_height);
  switch (r.cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
      r.cinfo.out_color_space = JCS_GRAYSCALE;
      r.stored.model = ColorModel::kGrey;
      r.stored.samples = 1;
      break;
    case JCS_YCbCr:
    case JCS_RGB:
      r.cinfo.out_color_space = JCS_RGB;
      r.stored.model = ColorModel::kRgb;
      r.stored.samples = 3;
      break;
    default:
      r.error = ColorSpaceName(r.cinfo.jpeg_color_space);
      return false;
  }
  if (r.cinfo.saw_JFIF_marker && (r.cinfo.density_unit == 1 || r.cinfo.density_unit == 2)) {
    r.xPpm = PelsPerMeter(r.cinfo.X_density, r.cinfo.density_unit == 2);
    r.yPpm = PelsPerMeter(r.cinfo.Y_density, r.cinfo.density_unit == 2);
  }
  return true;
}

bool ReadPixels(JpegRead& r) {
  if (setjmp(r.jump)) return false;
  jpeg_start_decompress(&r.cinfo);
  if (r.cinfo.output_width != static_cast<JDIMENSION>(r.width) ||
      r.cinfo.output_height != static_cast<JDIMENSION>(r.height) ||
      r.cinfo.output_components != r.stored.samples) {
    r.error = SystemText(TextId::kDecoderMismatch);
    return false;
  }
  r.row.resize(static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.stored.samples));
  JSAMPROW rows[1] = {r.row.data()};
  while (r.cinfo.output_scanline < r.cinfo.output_height) {
    const int y = static_cast<int>(r.cinfo.output_scanline);
    if (jpeg_read_scanlines(&r.cinfo, rows, 1) != 1) {
      r.error = SystemText(TextId::kNoMoreRows);
      return false;
    }
    ConvertRow(r.stored, r.row.data(), r.width, DibRowFromTop(r.dib.get(), y));
  }
  jpeg_finish_decompress(&r.cinfo);
  return true;
}

std::string Start(JpegRead& r, int fd) {
  r.fd = fd;
  if (::lseek(fd, 0, SEEK_SET) != 0) return SystemText(TextId::kCannotRead, {std::strerror(errno)});
  if (!ReadHeader(r)) return "JPEG: " + r.error;
  if (r.width <= 0 || r.height <= 0)
    return "JPEG: " + std::string(SystemText(TextId::kNoImageSize));
  if (Result ceiling = CheckPixelCeiling(r.width, r.height); !ceiling.ok())
    return "JPEG: " + ceiling.reason;
  // Huffman coding spends at least one bit on every block of every component (its DC value), so
  // a file with fewer bits than its frame has blocks is cut short or lies about its size: it is
  // refused before the image and the coefficients are allocated.
  struct stat st {};
  if (!r.cinfo.arith_code && ::fstat(fd, &st) == 0) {
    std::uint64_t blocks = 0;
    for (int i = 0; i < r.cinfo.num_components; ++i)
      blocks += std::uint64_t(r.cinfo.comp_info[i].width_in_blocks) *
                r.cinfo.comp_info[i].height_in_blocks;
    if (static_cast<std::uint64_t>(st.st_size) * 8 < blocks)
      return "JPEG: " +
             SystemText(TextId::kJpegTooShort, {std::to_string(st.st_size), std::to_string(r.width),
                                                std::to_string(r.height)});
  }
  return {};
}

}  // namespace

std::string ProbeJpeg(int fd, SheetProbe& probe) {
  JpegRead r;
  if (std::string why = Start(r, fd); !why.empty()) return why;
  // Our one row and input buffer; libjpeg's band of MCU rows of every component (three bands for
  // the context rows of its upsampling) and its colour-converted rows, with its tables. A
  // progressive file's coefficients besides, held whole until the last scan.
  const jpeg_decompress_struct& c = r.cinfo;
  const std::uint64_t row = std::uint64_t(r.width) * std::uint64_t(r.stored.samples);
  std::uint64_t buffer = row + kReadBytes + (256 << 10);
  int tallest = 1;
  for (int i = 0; i < c.num_components; ++i) {
    const jpeg_component_info& comp = c.comp_info[i];
    tallest = std::max(tallest, comp.v_samp_factor);
    buffer += std::uint64_t(comp.width_in_blocks + 1) * DCTSIZE *
              std::uint64_t(std::max(comp.v_samp_factor, 1)) * DCTSIZE * 3;
    if (c.progressive_mode)
      buffer += std::uint64_t(comp.width_in_blocks + 1) * (comp.height_in_blocks + 1) * DCTSIZE2 *
                sizeof(JCOEF);
  }
  buffer += std::uint64_t(r.width + DCTSIZE) * std::uint64_t(c.num_components) *
            std::uint64_t(tallest) * DCTSIZE * 2;
  probe.pages.push_back(SheetPage{r.width, r.height, DibBitsFor(r.stored.model), {}, 0, buffer});
  return {};
}

DecodedPage LoadJpeg(int fd, const SheetPage& page) {
  DecodedPage out;
  JpegRead r;
  if (std::string why = Start(r, fd); !why.empty()) {
    out.error = why;
    return out;
  }
  r.dib = ListedPageDib(page, r.stored, r.width, r.height, r.xPpm, r.yPpm, out.error);
  if (!r.dib) return out;
  bool ok = false;
  try {
    ok = ReadPixels(r);
  } catch (const std::bad_alloc&) {
    r.error = SystemText(TextId::kNoMemoryToDecode);
  }
  if (!ok || r.damaged) {
    out.error =
        "JPEG: " + (r.error.empty() ? SystemText(TextId::kDamagedData, {r.warning}) : r.error);
    return out;
  }
  out.dib = std::move(r.dib);
  out.warning = r.warning;
  return out;
}

}  // namespace fenrik
