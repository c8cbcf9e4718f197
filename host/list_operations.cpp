/*
 * list_operations.cpp: prints the names of the dispatch table, one a line in
 * table order, into the file given (the bundle's Resources/Operations.txt),
 * so that qern-host can list and complete the names the plug-in answers.
 */
#include <cstdio>

#include "frame/dispatch.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: list_operations FILE\n");
        return 2;
    }
    FILE* out = fopen(argv[1], "w");
    if (out == nullptr) {
        perror(argv[1]);
        return 1;
    }
    for (int32_t i = 0; i < QernOperationCount(); ++i)
        fprintf(out, "%s\n", QernOperations()[i].name);
    if (fclose(out) != 0) {
        perror(argv[1]);
        return 1;
    }
    return 0;
}
