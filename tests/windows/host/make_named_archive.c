/* Writes an LHA archive of stored (-lh0-) members under names given byte for byte, as archivers
 * of other systems may write them: names our own packer refuses (folder parts, device names) and
 * Shift-JIS names whose second byte is 0x5C.
 *
 *   tovra-make-named-archive OUT LEVEL NAME CONTENT [NAME CONTENT ...]
 *
 * LEVEL 0 stores the name in the base header (a DOS path there); LEVEL 2 in a file name extended
 * header. A NAME may hold \xHH escapes for arbitrary bytes. The time stamp is fixed, so the output
 * is the same on every run. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static unsigned Crc16(const unsigned char* data, size_t size)
{
    unsigned crc = 0;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? (crc >> 1) ^ 0xA001u : crc >> 1;
    }
    return crc & 0xFFFFu;
}

static size_t Unescape(const char* text, unsigned char* out)
{
    size_t n = 0;
    for (const char* p = text; *p != '\0'; ++p)
    {
        if (p[0] == '\\' && p[1] == 'x' && p[2] != '\0' && p[3] != '\0')
        {
            char hex[3] = {p[2], p[3], '\0'};
            out[n++]    = (unsigned char)strtoul(hex, NULL, 16);
            p += 3;
        }
        else
        {
            out[n++] = (unsigned char)*p;
        }
    }
    return n;
}

static void Put16(unsigned char* p, unsigned v)
{
    p[0] = (unsigned char)(v & 0xFF);
    p[1] = (unsigned char)((v >> 8) & 0xFF);
}

static void Put32(unsigned char* p, unsigned long v)
{
    Put16(p, (unsigned)(v & 0xFFFF));
    Put16(p + 2, (unsigned)((v >> 16) & 0xFFFF));
}

int main(int argc, char** argv)
{
    if (argc < 5 || (argc - 3) % 2 != 0)
    {
        fprintf(stderr, "usage: %s OUT LEVEL NAME CONTENT [NAME CONTENT ...]\n", argv[0]);
        return 2;
    }
    const int level = atoi(argv[2]);
    FILE* out       = fopen(argv[1], "wb");
    if (out == NULL || (level != 0 && level != 2))
    {
        fprintf(stderr, "%s: cannot write %s (level %s)\n", argv[0], argv[1], argv[2]);
        return 1;
    }
    for (int i = 3; i + 1 < argc; i += 2)
    {
        unsigned char name[256];
        unsigned char header[512];
        const size_t nameSize        = Unescape(argv[i], name);
        const unsigned char* content = (const unsigned char*)argv[i + 1];
        const unsigned long size     = (unsigned long)strlen(argv[i + 1]);
        const unsigned crc           = Crc16(content, size);
        size_t headerSize            = 0;
        memset(header, 0, sizeof header);
        memcpy(header + 2, "-lh0-", 5);
        Put32(header + 7, size);
        Put32(header + 11, size);
        if (level == 0)
        {
            Put32(header + 15, 0x5A8B6000ul); /* 2025-04-11 12:00:00 as a DOS time */
            header[19] = 0x20;
            header[20] = 0;
            header[21] = (unsigned char)nameSize;
            memcpy(header + 22, name, nameSize);
            Put16(header + 22 + nameSize, crc);
            headerSize   = 24 + nameSize;
            header[0]    = (unsigned char)(headerSize - 2);
            unsigned sum = 0;
            for (size_t k = 2; k < headerSize; ++k)
                sum += header[k];
            header[1] = (unsigned char)(sum & 0xFF);
        }
        else
        {
            Put32(header + 15, 1744372800ul); /* 2025-04-11 12:00:00 UTC */
            header[19] = 0x20;
            header[20] = 2;
            Put16(header + 21, crc);
            header[23] = 'M';
            /* one extended header: the file name; then the end of the extended headers */
            const size_t extSize = 1 + nameSize + 2;
            Put16(header + 24, (unsigned)extSize);
            header[26] = 0x01;
            memcpy(header + 27, name, nameSize);
            Put16(header + 27 + nameSize, 0);
            headerSize = 26 + extSize;
            Put16(header, (unsigned)headerSize);
        }
        if (fwrite(header, 1, headerSize, out) != headerSize ||
            fwrite(content, 1, size, out) != size)
        {
            fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
            return 1;
        }
    }
    if (fputc(0, out) == EOF || fclose(out) != 0)
    {
        fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
