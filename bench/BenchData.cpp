// The benchmark's data, made and laid out without the program under test.
//
//   pgq_bench_data gen ROWS SIZE SEED OUT
//     writes a PostgreSQL binary COPY stream of ROWS rows (name text, data
//     bytea) to OUT ("-" for standard output). Row n is named "r" and n in
//     seven digits; its value is SIZE bytes from a generator seeded by SEED and
//     n, so every run makes the same, incompressible bytes.
//
//   pgq_bench_data split IN DIR EXT
//     writes the value of every row of such a stream to DIR/<name>.<EXT>: the
//     file-system floor of an export, which puts the same bytes into the same
//     files with nothing but read and write between them.
//
// Plain C and POSIX on purpose: the floor must cost no more than the system
// calls it needs.

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char CopySignature[] = "PGCOPY\n\377\r\n";
const std::size_t CopySignatureSize = 11;
const std::size_t ChunkSize = 1 << 20;

[[noreturn]] void Fail(const std::string &message) {
  throw std::runtime_error(message);
}

std::string SystemError(const std::string &what) {
  return what + ": " + std::strerror(errno);
}

std::uint64_t SplitMix64(std::uint64_t &state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// xoshiro256**: fast enough that making the data never dominates a run.
class TGenerator {
public:
  TGenerator(std::uint64_t seed, std::uint64_t stream) {
    std::uint64_t state = seed ^ (stream * 0xd1342543de82ef95ULL);
    for (auto &word : FState)
      word = SplitMix64(state);
  }

  std::uint64_t Next() {
    const std::uint64_t result = Rotl(FState[1] * 5, 7) * 9;
    const std::uint64_t t = FState[1] << 17;
    FState[2] ^= FState[0];
    FState[3] ^= FState[1];
    FState[1] ^= FState[2];
    FState[0] ^= FState[3];
    FState[2] ^= t;
    FState[3] = Rotl(FState[3], 45);
    return result;
  }

  void Fill(unsigned char *out, std::size_t size) {
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
      const std::uint64_t word = Next();
      std::memcpy(out + i, &word, 8);
    }
    if (i < size) {
      const std::uint64_t word = Next();
      std::memcpy(out + i, &word, size - i);
    }
  }

private:
  static std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

  std::array<std::uint64_t, 4> FState{};
};

std::string RowName(long long row) {
  char name[32];
  std::snprintf(name, sizeof name, "r%07lld", row);
  return name;
}

void PutInt32(std::vector<unsigned char> &out, std::int32_t value) {
  const std::uint32_t v = static_cast<std::uint32_t>(value);
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<unsigned char>(v >> shift));
}

void PutInt16(std::vector<unsigned char> &out, std::int16_t value) {
  const std::uint16_t v = static_cast<std::uint16_t>(value);
  out.push_back(static_cast<unsigned char>(v >> 8));
  out.push_back(static_cast<unsigned char>(v));
}

class TOutput {
public:
  explicit TOutput(const std::string &path) {
    FFile = path == "-" ? stdout : std::fopen(path.c_str(), "wb");
    if (!FFile)
      Fail(SystemError("cannot create " + path));
    std::setvbuf(FFile, nullptr, _IOFBF, ChunkSize);
  }
  ~TOutput() {
    if (FFile && FFile != stdout)
      std::fclose(FFile);
  }
  TOutput(const TOutput &) = delete;
  TOutput &operator=(const TOutput &) = delete;

  void Write(const void *data, std::size_t size) {
    if (std::fwrite(data, 1, size, FFile) != size)
      Fail(SystemError("write failed"));
  }
  void Finish() {
    if (std::fflush(FFile) != 0)
      Fail(SystemError("write failed"));
  }

private:
  std::FILE *FFile = nullptr;
};

int Generate(long long rows, long long size, std::uint64_t seed, const std::string &out) {
  if (rows < 0 || size < 0 || size > 0x7fffffffLL)
    Fail("rows and size must be positive, size below 2 GiB");
  TOutput output(out);
  std::vector<unsigned char> header(CopySignature, CopySignature + CopySignatureSize);
  PutInt32(header, 0); // flags
  PutInt32(header, 0); // header extension length
  output.Write(header.data(), header.size());

  std::vector<unsigned char> value(static_cast<std::size_t>(size));
  std::vector<unsigned char> tuple;
  for (long long row = 1; row <= rows; ++row) {
    const std::string name = RowName(row);
    tuple.clear();
    PutInt16(tuple, 2);
    PutInt32(tuple, static_cast<std::int32_t>(name.size()));
    tuple.insert(tuple.end(), name.begin(), name.end());
    PutInt32(tuple, static_cast<std::int32_t>(size));
    output.Write(tuple.data(), tuple.size());
    TGenerator generator(seed, static_cast<std::uint64_t>(row));
    generator.Fill(value.data(), value.size());
    output.Write(value.data(), value.size());
  }
  const std::vector<unsigned char> trailer{0xff, 0xff};
  output.Write(trailer.data(), trailer.size());
  output.Finish();
  return 0;
}

class TInput {
public:
  explicit TInput(const std::string &path) : FFile(std::fopen(path.c_str(), "rb")), FPath(path) {
    if (!FFile)
      Fail(SystemError("cannot open " + path));
    std::setvbuf(FFile, nullptr, _IOFBF, ChunkSize);
  }
  ~TInput() { std::fclose(FFile); }
  TInput(const TInput &) = delete;
  TInput &operator=(const TInput &) = delete;

  void Read(void *data, std::size_t size) {
    if (std::fread(data, 1, size, FFile) != size)
      Fail(FPath + ": the COPY stream ends early");
  }
  std::int32_t Int32() {
    unsigned char b[4];
    Read(b, 4);
    return static_cast<std::int32_t>((std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) |
                                     (std::uint32_t(b[2]) << 8) | std::uint32_t(b[3]));
  }
  std::int16_t Int16() {
    unsigned char b[2];
    Read(b, 2);
    return static_cast<std::int16_t>((b[0] << 8) | b[1]);
  }

private:
  std::FILE *FFile;
  std::string FPath;
};

void WriteAll(int fd, const unsigned char *data, std::size_t size, const std::string &path) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      Fail(SystemError("cannot write " + path));
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

// One value of the stream into its own file, a chunk at a time, as an export
// writes it: the whole value never needs to be in memory.
void CopyValue(TInput &input, std::int32_t size, const std::string &path,
               std::vector<unsigned char> &chunk) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    Fail(SystemError("cannot create " + path));
  std::size_t left = size < 0 ? 0 : static_cast<std::size_t>(size);
  while (left > 0) {
    const std::size_t part = left < chunk.size() ? left : chunk.size();
    input.Read(chunk.data(), part);
    WriteAll(fd, chunk.data(), part, path);
    left -= part;
  }
  if (::close(fd) != 0)
    Fail(SystemError("cannot write " + path));
}

int Split(const std::string &in, const std::string &dir, const std::string &ext) {
  TInput input(in);
  char signature[CopySignatureSize];
  input.Read(signature, CopySignatureSize);
  if (std::memcmp(signature, CopySignature, CopySignatureSize) != 0)
    Fail(in + ": not a binary COPY stream");
  input.Int32(); // flags
  const std::int32_t extension = input.Int32();
  std::vector<unsigned char> chunk(ChunkSize);
  if (extension > 0)
    input.Read(chunk.data(), static_cast<std::size_t>(extension));

  long long rows = 0;
  for (;;) {
    const std::int16_t fields = input.Int16();
    if (fields == -1)
      break;
    if (fields != 2)
      Fail(in + ": expected rows of (name, data)");
    const std::int32_t nameSize = input.Int32();
    if (nameSize <= 0 || nameSize > 1024)
      Fail(in + ": a row without a usable name");
    std::string name(static_cast<std::size_t>(nameSize), '\0');
    input.Read(name.data(), name.size());
    CopyValue(input, input.Int32(), dir + "/" + name + "." + ext, chunk);
    ++rows;
  }
  std::fprintf(stderr, "%lld files written\n", rows);
  return 0;
}

void Usage() {
  std::fputs("usage: pgq_bench_data gen ROWS SIZE SEED OUT\n"
             "       pgq_bench_data split IN DIR EXT\n",
             stderr);
}

} // namespace

int main(int argc, char **argv) {
  try {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "gen" && argc == 6)
      return Generate(std::atoll(argv[2]), std::atoll(argv[3]), std::strtoull(argv[4], nullptr, 10),
                      argv[5]);
    if (command == "split" && argc == 5)
      return Split(argv[2], argv[3], argv[4]);
    Usage();
    return 2;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "pgq_bench_data: %s\n", e.what());
    return 1;
  }
}
