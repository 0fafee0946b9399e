#include "NaturalOrder.h"

namespace {

template <class Char>
bool IsDigit(Char c)
{
    return c >= '0' && c <= '9';
}

template <class Char>
Char FoldCase(Char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<Char>(c + ('a' - 'A')) : c;
}

// Code units compare as unsigned, so UTF-8 bytes order as their code points.
template <class Char>
unsigned long Unit(Char c)
{
    if constexpr (sizeof(Char) == 1)
        return static_cast<unsigned char>(c);
    else
        return static_cast<unsigned long>(c);
}

// Negative, zero or positive as a sorts before, with or after b, leading zeros
// of digit runs and letter case aside; *zerosFirst notes the first run where
// a's leading zeros are fewer (-1) or more (1) than b's.
template <class Char>
int CompareNaturally(const Char* a, const Char* b, Char separator, int* zerosFirst)
{
    while (*a && *b) {
        if (*a == separator || *b == separator) {
            if (*a != *b)
                return *a == separator ? -1 : 1;
        } else if (IsDigit(*a) && IsDigit(*b)) {
            const Char* da = a;
            const Char* db = b;
            while (*da == '0' && IsDigit(da[1]))
                ++da;
            while (*db == '0' && IsDigit(db[1]))
                ++db;
            const Char* ea = da;
            const Char* eb = db;
            while (IsDigit(*ea))
                ++ea;
            while (IsDigit(*eb))
                ++eb;
            if (ea - da != eb - db)
                return ea - da < eb - db ? -1 : 1;
            for (; da < ea; ++da, ++db) {
                if (*da != *db)
                    return *da < *db ? -1 : 1;
            }
            if (*zerosFirst == 0 && ea - a != eb - b)
                *zerosFirst = ea - a < eb - b ? -1 : 1;
            a = ea;
            b = eb;
            continue;
        } else if (FoldCase(*a) != FoldCase(*b)) {
            return Unit(FoldCase(*a)) < Unit(FoldCase(*b)) ? -1 : 1;
        }
        ++a;
        ++b;
    }
    return *a ? 1 : (*b ? -1 : 0);
}

template <class Char>
bool NaturalLessOf(const Char* a, const Char* b, Char separator)
{
    int zerosFirst = 0;
    const int order = CompareNaturally(a, b, separator, &zerosFirst);
    if (order != 0)
        return order < 0;
    if (zerosFirst != 0)
        return zerosFirst < 0;
    for (; *a && *a == *b; ++a, ++b) {
    }
    return Unit(*a) < Unit(*b);
}

}  // namespace

bool NaturalLess(const char* a, const char* b)
{
    return NaturalLessOf(a, b, '/');
}

bool NaturalLess(const wchar_t* a, const wchar_t* b)
{
    return NaturalLessOf(a, b, L'\\');
}
