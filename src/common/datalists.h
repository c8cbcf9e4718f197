/*
 * datalists.h: named data lists. Everything the messaging family remembers by
 * name lives in singly linked lists of DataNode records: the globals, the two
 * outgoing message parameter lists, the incoming message being read and the
 * archive of 20 received messages waiting to be read.
 *
 * Nodes come from the host's pointer service (zero-filled here) and go back to
 * it; a value is NUL-terminated text in a host handle owned by its node. A list
 * is known by its head, a pointer to its first node (null when empty); new
 * nodes are appended, so a list keeps the order of first setting. Names are
 * compared case-sensitively, byte for byte; the first node of a name wins.
 *
 * Codes: 0 success, -1 no script attached (or a null handle), -2 outgoing list
 * selector other than 1 or 2, -108 out of memory, -117 the node is locked,
 * -2802 no node of that name. The script queue's own codes (-1, -2) pass
 * through from a set that starts a script. [main-thread]
 */
#ifndef QERN_COMMON_DATALISTS_H
#define QERN_COMMON_DATALISTS_H

#include <cstdint>

#include "common/handles.h"

typedef uint32_t OSType;

typedef struct DataNode {
    struct DataNode* next;  /* next node of the list; null at the end */
    char name[256];         /* NUL-terminated, at most 255 characters */
    uint8_t locked;         /* a system-environment value: never removed */
    char script[256];       /* host script started on a change; empty when none */
    uint8_t scriptEnabled;  /* whether the script is started on a change */
    FHandle data;           /* the value, NUL-terminated; null until first written */
} DataNode;

enum { kNumArchivedMessages = 20 };

/* Outgoing list selectors. */
enum { kUserOutgoingList = 1, kStdBehaviorOutgoingList = 2 };

extern DataNode* gUserGlobalsDataNodeList;
extern DataNode* gOutgoingUserMessageParameterDataNodeList;        /* selector 1 */
extern DataNode* gOutgoingStdBevaviorMessageParameterDataNodeList; /* selector 2 */
extern DataNode* gIncomingMessageParameterDataNodeList;
/* Received messages waiting to be read, slot 0 the oldest; slots stay packed. */
extern DataNode* gArchivedIncomingMessageParameterDataNodeList[kNumArchivedMessages];

/* The name of the node whose change last queued its script; emptied by the
 * reader. */
extern char gNameOfGlobalThatTriggeredScript[256];

/* ---- Generic operations ------------------------------------------------- */

/* Sets the four heads and the 20 archive slots to null (nothing is freed). */
void InitDataLists(void);
/* Disposes every node and its value; the head becomes null. */
void DisposeDataList(DataNode** head);
/* 1: the user list, 2: the standard-behaviour list; any other does nothing. */
void DisposeOutgoingMessageParameterList(int16_t which);
void DisposeIncomingMessageParameterList(void);
/* The globals, outgoing list 2, outgoing list 1, the incoming list, then the
 * archive slots 0 to 19. */
void DisposeDataLists(void);
int32_t NumDataItemsInList(DataNode* list);

/* Stores a copy of value under name (at most 255 characters kept). A new node
 * takes locked; an existing one keeps its mark. Setting an unchanged value
 * writes nothing and starts no script; a changed value starts the node's
 * enabled script (the queue's code is returned then). value is made
 * NUL-terminated in place. */
int16_t SetDataInList(const char* name, bool locked, FHandle value, DataNode** head);
/* Appends value's text; with merge only its CR-separated lines not yet present
 * (value's lines are split in place). Always writes and always starts an
 * enabled script. */
int16_t AppendToDataInList(const char* name, bool locked, bool merge, FHandle value,
                           DataNode** head);
/* SetDataInList with text through a temporary handle; -108 when it cannot be made. */
int16_t SetDataFromStr(const char* name, bool locked, const char* text, DataNode** head);
/* Removes the nodes of name; "*" removes every unlocked node. A locked node of
 * that name stops the walk with -117 (nodes removed before it stay removed).
 * An absent name is 0. */
int16_t RemoveDataFromList(const char* name, DataNode** head);
/* The node's own value handle, or null (no node, or no value yet). Borrowed:
 * neither free it nor keep it beyond the current operation. */
FHandle GetTheDataHandleFromList_NotACopy(const char* name, DataNode* list);
/* Renames the first node of oldName; false when there is none. The new name is
 * not checked for being free. */
bool RenameDataInList(DataNode* list, const char* oldName, const char* newName);
/* Copies at most size - 1 bytes of the value into buffer, always terminated;
 * returns the value's full length (0 when absent). */
int32_t GetDataFromListAsStr(const char* name, char* buffer, int32_t size, DataNode* list);
/* True only for "TRUE" in any letter case (first 255 characters). */
bool GetDataFromListAsBoolean(const char* name, DataNode* list);
/* The value's first four characters, missing ones as spaces. */
OSType GetDataFromListAsOSType(const char* name, DataNode* list);
/* 0, or -2802 when no node has the name. The enabled flag is not changed. */
int16_t AttachScriptToDataInList(const char* name, const char* script, DataNode* list);
/* 0; -2802 when no node has the name; -1 when it has no script. */
int16_t SetEnableOfDataScript(const char* name, bool enable, DataNode* list);
/* The text listing of the list into result; options may hold the words
 * "SYSENV" (include locked nodes) and "DETAIL" (add the detail columns). One
 * line per node: 'name' TAB 'value', the value cut to 32 characters and "..."
 * when it has 32 or more; with DETAIL TAB SysEnv|User, and for a node with a
 * script TAB script TAB Enabled|Disabled; each line ends in CR. An empty
 * listing leaves result untouched. */
int16_t GetDataListInfo(FHandle options, FHandle result, DataNode* list);

/* ---- Globals (gUserGlobalsDataNodeList) ---------------------------------- */

int16_t SetGlobalInList(const char* name, bool locked, FHandle value);
int16_t AppendToGlobalInList(const char* name, bool locked, bool merge, FHandle value);
int16_t SetGlobalFromStr(const char* name, bool locked, const char* text);
int16_t RemoveGlobalFromList(const char* name);
/* True when the value did not fit (its length >= size). */
bool GetGlobalInListAsStr(const char* name, char* buffer, int32_t size);
bool GetGlobalInListAsBoolean(const char* name);
OSType GetGlobalInListAsOSType(const char* name);
/* result := the value's text; a missing global gives an empty result. */
int16_t GetGlobalInListAsResultHandle(const char* name, FHandle result);
int16_t GetGlobalListInfo(FHandle options, FHandle result);
int16_t AttachScriptToGlobalInList(const char* name, const char* script);
int16_t SetEnableOfGlobalScript(const char* name, bool enable);

/* ---- Outgoing message parameters (selector 1 or 2; never locked) -------- */

/* The head of outgoing list which, or null for another selector. */
DataNode** OutgoingMessageParameterList(int16_t which);

int16_t SetOutgoingMessageParameterInList(const char* name, FHandle value, int16_t which);
int16_t SetOutgoingMessageParameterFromStr(const char* name, const char* text, int16_t which);
int16_t AppendToOutgoingMessageParameterInList(const char* name, bool merge, FHandle value,
                                               int16_t which);
int16_t RemoveOutgoingMessageParameterFromList(const char* name, int16_t which);
/* 1 when the value did not fit (its length >= size), 0 when it did, -2 for
 * another selector (buffer then empty). */
int16_t GetOutgoingMessageParameterInListAsStr(const char* name, char* buffer, int32_t size,
                                               int16_t which);
/* Four spaces for another selector. */
OSType GetOutgoingMessageParameterInListAsOSType(const char* name, int16_t which);
/* Null for another selector. Borrowed, as GetTheDataHandleFromList_NotACopy. */
FHandle GetTheOutgoingMessageParameterDataHandleFromList_NotACopy(const char* name,
                                                                  int16_t which);

/* Lock (unlock) the value handle of every node that has one, so that their
 * text stays in place while a message is built. */
void LockAllOutgoingMessageParameters(DataNode* list);
void UnLockAllOutgoingMessageParameters(DataNode* list);

/* Orders the list in place (node contents move, the head node stays first):
 * "MSSG", "SIGN", "PSIG", "XTRA" (those present), then the others from the
 * smallest value handle to the largest; equal ones keep their order. */
void SortOutgoingMessageParameters(DataNode* list);
/* Whether b must come before a (see SortOutgoingMessageParameters). */
bool NeedToSwitchNodes(DataNode* a, DataNode* b);

/* ---- The incoming message being read (gIncomingMessageParameterDataNodeList) */

int16_t GetIncomingMessageParameterInListAsResultHandle(const char* name, FHandle result);
FHandle GetTheIncomingMessageParameterDataHandleFromList_NotACopy(const char* name);
int16_t SetIncomingMessageParameterFromStr(const char* name, const char* text);
/* True when the value did not fit (its length >= size). */
bool GetIncomingMessageParameterInListAsStr(const char* name, char* buffer, int32_t size);

#endif
