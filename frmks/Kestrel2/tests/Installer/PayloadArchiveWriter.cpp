// PayloadArchiveWriter: records in the archive's big-endian layout, compressed with liblzma.
#include "PayloadArchiveWriter.h"

#include <lzma.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>

void PayloadArchiveWriter::put16(uint16_t value)
{
    m_stream.push_back(uint8_t(value >> 8));
    m_stream.push_back(uint8_t(value));
}

void PayloadArchiveWriter::put32(uint32_t value)
{
    put16(uint16_t(value >> 16));
    put16(uint16_t(value));
}

void PayloadArchiveWriter::putText(std::string_view text)
{
    m_stream.insert(m_stream.end(), text.begin(), text.end());
}

// Zero bytes up to the next multiple of 4.
void PayloadArchiveWriter::pad()
{
    while (m_stream.size() % 4)
        m_stream.push_back(0);
}

PayloadArchiveWriter& PayloadArchiveWriter::enter(std::string_view name, uint16_t mode, uint32_t seconds, uint32_t nanoseconds)
{
    put16(1);
    put16(mode);
    put32(seconds);
    put32(nanoseconds);
    put16(uint16_t(name.size()));
    putText(name);
    put16(0);
    pad();
    return *this;
}

PayloadArchiveWriter& PayloadArchiveWriter::leave()
{
    put16(6);
    put16(0);
    return *this;
}

PayloadArchiveWriter& PayloadArchiveWriter::file(std::string_view name, std::string_view contents, uint16_t mode, uint32_t seconds,
    uint32_t nanoseconds)
{
    put16(8);
    put16(mode);
    put32(seconds);
    put32(nanoseconds);
    put32(uint32_t(contents.size()));
    put16(uint16_t(name.size()));
    putText(name);
    put16(0);
    putText(contents);
    pad();
    return *this;
}

PayloadArchiveWriter& PayloadArchiveWriter::link(std::string_view name, std::string_view target, uint16_t mode)
{
    put16(12);
    put16(mode);
    put16(uint16_t(name.size()));
    put16(uint16_t(target.size() + 1));
    putText(name);
    putText(target);
    m_stream.push_back(0);
    pad();
    return *this;
}

PayloadArchiveWriter& PayloadArchiveWriter::raw(std::vector<uint8_t> bytes)
{
    m_stream.insert(m_stream.end(), bytes.begin(), bytes.end());
    return *this;
}

std::vector<uint8_t> PayloadArchiveWriter::compress(const std::vector<uint8_t>& stream)
{
    std::vector<uint8_t> out(lzma_stream_buffer_bound(stream.size()));
    size_t position = 0;
    if (lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, stream.data(), stream.size(), out.data(), &position, out.size()) != LZMA_OK)
        throw std::runtime_error("xz compression failed");
    out.resize(position);
    return out;
}

std::vector<uint8_t> PayloadArchiveWriter::archive(std::optional<uint32_t> expandedLength) const
{
    std::vector<uint8_t> compressed = compress(m_stream);
    const uint32_t t = expandedLength.value_or(uint32_t(m_stream.size() + 8));
    const uint32_t c = uint32_t(compressed.size() + 8);
    std::vector<uint8_t> archive(8 + compressed.size());
    const uint8_t lengths[8] = {uint8_t(t >> 24), uint8_t(t >> 16), uint8_t(t >> 8), uint8_t(t), uint8_t(c >> 24),
        uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
    std::copy(std::begin(lengths), std::end(lengths), archive.begin());
    std::copy(compressed.begin(), compressed.end(), archive.begin() + 8);
    return archive;
}
