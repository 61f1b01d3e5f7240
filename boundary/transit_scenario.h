/*
 * The transit exchange scenario module: the ten exports a host calls.
 *
 * Every export uses the standard calling convention of Windows exports
 * (stdcall), also in the Linux i386 build. Every argument and result is 32
 * bits wide. Texts are zero-terminated single-byte strings in code page 1251;
 * a null text reads as the empty text. Every pointer argument may be null.
 *
 * Result codes (exports 3 to 10):
 *   0 rcOK        done
 *   1 rcError     refused or failed; the reason is the detail code
 *   2 rcPending   accepted; the answer follows later as a message
 *   3 rcException a failure was caught inside the module, or the module is
 *                 not initialised; detail 1
 *
 * Detail codes, written through the last argument ErrorCode when it is not
 * null:
 *   0x0000000 ecNone             success
 *   0x0000001 ecException        with rcException; with rcError when a
 *                                scenario class produced no session
 *   0x0000004 ecListTruncated    a code list held more than 32 items
 *   0x1000010 ecNoScenarioClass  a registration named no class
 *   0x1000011 ecScenarioExists   a scenario of that name is registered
 *   0x1000012 ecUnknownScenario  no scenario has the given name
 *   0x2000010 ecUnknownSession   no open session has the given SessionACT
 *   0x2000012 ecNoCallback       a session holds no host callback
 *   0x2000013 ecBufferTooSmall   a buffer or record is missing or too small
 *   0x2000015 ecParamNotLocal    the session asks the host for a parameter
 *   0x2000016 ecNotSupported     the scenario does not support the operation
 *   0x4000020 ecNotAccepted      the scenario does not take the input now
 *
 * autoInitialize and autoFinalize must not overlap each other or any other
 * export; exports 3 to 10 may be called from any thread at any time.
 */
#ifndef TRANSIT_SCENARIO_H
#define TRANSIT_SCENARIO_H

#include <stdint.h>

/* The calling convention of the exports and of the host's callback. The
 * Windows compilers (the Microsoft compiler, clang in its mode, mingw) spell
 * it __stdcall; other compilers for i386 take it as an attribute. */
#if defined(_MSC_VER) || defined(_WIN32) || defined(__CYGWIN__)
#define TRANSIT_CALL __stdcall
#elif defined(__i386__)
#define TRANSIT_CALL __attribute__((stdcall))
#else
#define TRANSIT_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)

/* One entry of autoEnumScenarios: size word 262, the name (at most 253
 * characters and a zero), a reserved word 0. */
typedef struct tScenarioEntry {
  uint32_t Size;
  char Name[254];
  uint32_t Reserved;
} tScenarioEntry;

/* Filled by autoGetPerformanceInfo: the caller sets Size; the module writes
 * as many bytes of QueueLength as Size leaves room for. */
typedef struct tPerformanceInfo {
  uint32_t Size;
  uint32_t QueueLength;
} tPerformanceInfo;

#pragma pack(pop)

/* The host's command function, given at open time. Arguments: session
 * handle, SessionACT, command code, command record or null, ContextA,
 * ContextB, address of a detail word or null. Returns a result code. */
typedef int32_t(TRANSIT_CALL* tHostCallback)(uint32_t Session, int32_t SessionACT, uint32_t Command,
                                             void* Record, int32_t ContextA, int32_t ContextB,
                                             int32_t* Detail);

/* 1. Counts one initialisation; the first creates the session list and runs
 * the start procedures (which register the scenarios). */
void TRANSIT_CALL autoInitialize(void);

/* 2. Counts one finalisation; the last runs the stop procedures and destroys
 * every session without calling the host. Nothing before any initialise. */
void TRANSIT_CALL autoFinalize(void);

/* 3. With Buffer null: *Count := number of scenarios. Otherwise writes up to
 * *Count entries and sets *Count to the number written.
 * rcOK; rcError/ecBufferTooSmall when Count is null. */
int32_t TRANSIT_CALL autoEnumScenarios(tScenarioEntry* Buffer, uint32_t* Count, int32_t* ErrorCode);

/* 4. Copies the scenario's default open-parameter text with its zero into
 * Buffer and sets *BufferSize to the bytes written.
 * rcOK; rcError/ecUnknownScenario; rcError/ecBufferTooSmall (Buffer or
 * BufferSize null, or the text does not fit: *BufferSize unchanged). */
int32_t TRANSIT_CALL autoGetScenarioDefaults(const char* ScenarioName, char* Buffer,
                                             uint32_t* BufferSize, int32_t* ErrorCode);

/* 5. As autoGetScenarioDefaults, for the scenario's debug-data text. */
int32_t TRANSIT_CALL autoGetScenarioDebugData(const char* ScenarioName, char* Buffer,
                                              uint32_t* BufferSize, int32_t* ErrorCode);

/* 6. Writes the number of queued messages at offset 4 of Info, as far as
 * Info's size word allows. rcOK; rcError/ecBufferTooSmall when Info is null. */
int32_t TRANSIT_CALL autoGetPerformanceInfo(tPerformanceInfo* Info, int32_t* ErrorCode);

/* 7. Opens a session of the named scenario; on rcOK *Session receives its
 * handle. rcOK; rcError/ecUnknownScenario; rcError/ecBufferTooSmall when
 * Session is null (nothing is opened); rcError/1 when the scenario made no
 * session; otherwise the result and detail of the session's Open. */
int32_t TRANSIT_CALL autoOpenSession(uint32_t* Session, int32_t SessionACT,
                                     const char* ScenarioName, const char* InitText,
                                     tHostCallback Callback, int32_t* ErrorCode);

/* 8. As autoOpenSession; ErrorCode is set to 0 first; Reserved is ignored. */
int32_t TRANSIT_CALL autoOpenSessionEx(uint32_t* Session, int32_t SessionACT,
                                       const char* ScenarioName, const char* InitText,
                                       tHostCallback Callback, uint32_t Reserved,
                                       int32_t* ErrorCode);

/* 9. Copies the message (its record as long as the record's size word says)
 * and queues it for the session. rcPending; rcError/ecUnknownSession.
 * SessionACT -1 with code 0x1001000C queues a copy for every open session
 * and returns rcOK. */
int32_t TRANSIT_CALL autoProcessMessage(int32_t SessionACT, uint32_t MsgCode, const void* MsgData,
                                        int32_t ContextA, int32_t ContextB, int32_t* ErrorCode);

/* 10. Writes the session's information text (name=value lines) with its zero.
 * rcOK; rcError/ecUnknownSession; rcError/ecBufferTooSmall with *BufferSize
 * set to the size needed (a null Buffer with *BufferSize 0 asks for it). */
int32_t TRANSIT_CALL autoGetSessionInfo(int32_t SessionACT, char* Buffer, uint32_t* BufferSize,
                                        int32_t* ErrorCode);

#ifdef __cplusplus
}
#endif

#endif /* TRANSIT_SCENARIO_H */
