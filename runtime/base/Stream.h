// Base::Stream, the runtime's one byte-stream interface, and its four implementations: a
// read-only view of memory (MemStreamC), an owned writable memory block (MemStream), a read-only
// file (FileStream) and a read-only window onto part of a file (LimitedFileStream). Also the
// free readers of the resource format's variable-length and 16-bit numbers, and copyInto.
//
// Ownership: the caller owns every stream it creates, and every stream that createSubStream and
// clone return. Views (MemStreamC, and what a MemStream hands out) must not outlive the owner of
// their bytes. File streams reopen the file by name for sub-streams and clones, so those outlive
// the stream they came from.
//
// The SDL read-write source over a stream (for SDL_sound) is the platform layer's, in
// sdl/StreamAdapter.h; nothing here needs SDL.
//
// Errors: every operation that fails writes a failure report to the log and returns false, null
// or -1; none panics. Not thread safe: one stream is used by one thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace Base {

enum class Seek { Start = 0, Current = 1 };

class Stream {
public:
    virtual bool isOpen() const = 0;
    // Exactly `size` bytes, or failure.
    virtual bool read(void* dst, int size) = 0;
    virtual bool write(const void* src, int size) = 0;
    virtual bool length(int& out) const = 0;
    virtual bool seek(Seek mode, int offset) = 0;
    virtual bool tell(int& out) const = 0;
    // The first byte when the data lies in memory, else null.
    virtual const void* constData() const { return nullptr; }
    virtual void* mutableData() { return nullptr; }
    // A new stream over `size` bytes from the current position (the rest when size < 0),
    // positioned at its start; null on failure.
    virtual Stream* createSubStream(int size) = 0;
    // A new stream over the same data, positioned at its start.
    virtual Stream* clone() const = 0;
    virtual ~Stream() {}
};

class MemStreamC : public Stream {
public:
    MemStreamC(const void* data, int size);
    bool isOpen() const override;
    bool read(void* dst, int size) override;
    bool write(const void* src, int size) override;
    bool length(int& out) const override;
    bool seek(Seek mode, int offset) override;
    bool tell(int& out) const override;
    const void* constData() const override;
    Stream* createSubStream(int size) override;
    Stream* clone() const override;

protected:
    const uint8_t* mData;
    int mSize;
    int mPosition;
};

class MemStream : public MemStreamC {
public:
    // A block of `size` bytes, contents undefined; not open when it cannot be allocated.
    explicit MemStream(int size);
    ~MemStream() override;
    MemStream(const MemStream&) = delete;
    MemStream& operator=(const MemStream&) = delete;
    bool write(const void* src, int size) override;
    void* mutableData() override;

private:
    uint8_t* mBuffer;
};

class FileStream : public Stream {
public:
    // Opens `name` for reading; isOpen() tells whether that worked.
    explicit FileStream(const char* name);
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;
    bool isOpen() const override;
    bool read(void* dst, int size) override;
    bool write(const void* src, int size) override;
    bool length(int& out) const override;
    bool seek(Seek mode, int offset) override;
    bool tell(int& out) const override;
    Stream* createSubStream(int size) override;
    Stream* clone() const override;

protected:
    void closeSource();
    Stream* openWindow(int position, int end, int size) const;
    std::FILE* mSource; // null when the file did not open
    std::string mName;
};

class LimitedFileStream : public FileStream {
public:
    // The window [start, start + size) of the file `name`, positioned at its start. Not open
    // when the file does not open or the window's ends cannot be reached by seeking.
    LimitedFileStream(const char* name, int start, int size);
    bool read(void* dst, int size) override;
    bool length(int& out) const override;
    bool seek(Seek mode, int offset) override;
    bool tell(int& out) const override;
    Stream* createSubStream(int size) override;
    Stream* clone() const override;

private:
    int mStart;
    int mEnd;
};

// The resource format's unsigned number: 7 bits per byte, least significant first, at most 4
// bytes; a byte with bit 7 SET is the last one (the reverse of the common rule).
bool readUnsignedVarint(Stream& stream, int& out);
// The signed form: the first byte carries the sign in bit 0 and six value bits, the others seven
// each; same end rule, at most 4 bytes.
bool readSignedVarint(Stream& stream, int& out);
bool readUInt16(Stream& stream, uint16_t& out);
bool readInt16(Stream& stream, int16_t& out);
// Fills the whole of `dst` from the source's current position; dst's position does not move.
bool copyInto(Stream& src, MemStream& dst);

// a + b into `out` when the sum stays a 32-bit offset; a sum that leaves that range is as wrong
// as one past the end.
bool addFits(long long a, long long b, int& out);

} // namespace Base
