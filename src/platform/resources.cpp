/*
 * resources.cpp: the bundle's string table and string lists, read from plain
 * text files in BUNDLE/Resources. The files are small and read on each lookup.
 */
#include "platform/resources.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/textconv.h"

/* The path of a resource file, or the empty string when there is no bundle:
 * without one, nothing is looked up (least of all in /Resources). */
static std::string ResourcePath(const char* bundle, const char* file)
{
    if (bundle == nullptr || bundle[0] == 0)
        return "";
    std::string path = bundle;
    path += "/Resources/";
    path += file;
    return path;
}

static FILE* OpenResource(const char* bundle, const char* file)
{
    std::string path = ResourcePath(bundle, file);
    return path.empty() ? nullptr : fopen(path.c_str(), "rb");
}

/* Reads one line (without its end) into line; false at the end of the file. */
static bool ReadLine(FILE* f, std::string& line)
{
    line.clear();
    int c;
    bool any = false;
    while ((c = fgetc(f)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line.push_back(char(c));
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return any;
}

static std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

int32_t RES_CopyLocalizedString(const char* bundle, const char* table, const char* key,
                                uint16_t* out, int32_t capacity)
{
    if (table == nullptr || key == nullptr)
        return -1;
    std::string file = std::string(table) + ".strings";
    FILE* f = OpenResource(bundle, file.c_str());
    if (f == nullptr)
        return -1;
    std::string line, value;
    bool found = false;
    while (!found && ReadLine(f, line)) {
        std::string t = Trim(line);
        if (t.empty() || t[0] == '#')
            continue;
        size_t eq = t.find('=');
        if (eq == std::string::npos || Trim(t.substr(0, eq)) != key)
            continue;
        value = Trim(t.substr(eq + 1));
        found = true;
    }
    fclose(f);
    if (!found)
        return -1;
    /* UTF-8 to UTF-16 units. */
    int32_t units = 0;
    const char* s = value.data();
    int32_t n = int32_t(value.size());
    for (int32_t i = 0; i < n;) {
        uint32_t ch;
        i += TC_DecodeUtf8(s + i, n - i, &ch);
        units += ch >= 0x10000 ? 2 : 1;
    }
    if (out == nullptr || units > capacity)
        return units;
    int32_t k = 0;
    for (int32_t i = 0; i < n;) {
        uint32_t ch;
        i += TC_DecodeUtf8(s + i, n - i, &ch);
        if (ch >= 0x10000) {
            ch -= 0x10000;
            out[k++] = uint16_t(0xD800 + (ch >> 10));
            out[k++] = uint16_t(0xDC00 + (ch & 0x3FF));
        } else {
            out[k++] = uint16_t(ch);
        }
    }
    return units;
}

void RES_GetIndString(const char* bundle, int16_t listID, int16_t index, char* s)
{
    if (s == nullptr)
        return;
    s[0] = 0;
    if (index < 1)
        return;
    char file[40];
    snprintf(file, sizeof file, "StringList%d.txt", int(listID));
    FILE* f = OpenResource(bundle, file);
    if (f == nullptr)
        return;
    std::string line;
    int32_t number = 0;
    bool found = false;
    while (ReadLine(f, line))
        if (++number == index) {
            found = true;
            break;
        }
    fclose(f);
    if (!found)
        return;
    int32_t k = 0;
    const char* p = line.data();
    int32_t n = int32_t(line.size());
    for (int32_t i = 0; i < n && k < 255;) {
        uint32_t ch;
        i += TC_DecodeUtf8(p + i, n - i, &ch);
        s[k++] = char(TC_UnicodeToMacRoman(ch));
    }
    s[k] = 0;
}
