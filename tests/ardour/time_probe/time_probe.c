/* A bare LV2 plug-in for the Ardour meter test: it passes its audio through and writes
 * every time:Position its host sends, one line a position, to the file that TVQ_PROBE_LOG
 * names: "block <frames before this block> at <event frame> <field>=<value> ...", each
 * field by its local name (frame, speed, bar, barBeat, beatUnit, beatsPerBar,
 * beatsPerMinute, beat) and every numeric value as a double. A test fixture: it writes
 * to a file on the audio thread. */
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Instantiation maps the URIs to host numbers once, so that the per-block code compares integers
   only. The host then connects the ports, and each block copies audio, walks the control sequence
   and writes a line for each matching event. The log handle and the running frame count live in
   the instance, from a successful instantiate until cleanup closes the one and frees the other. */
enum { kFields = 8 };
/* The order fixes the index shared with Probe's fields array: entry i there is the mapped number
   of entry i here. */
static const char* const kFieldUris[kFields] = { LV2_TIME__frame, LV2_TIME__speed, LV2_TIME__bar,
                                                 LV2_TIME__barBeat, LV2_TIME__beatUnit, LV2_TIME__beatsPerBar,
                                                 LV2_TIME__beatsPerMinute, LV2_TIME__beat };

typedef struct
{
    const LV2_Atom_Sequence* control;
    const float* in;
    float* out;
    FILE* log;
    unsigned long long frames;
    LV2_URID object, blank, position, atomFloat, atomDouble, atomInt, atomLong;
    LV2_URID fields[kFields];
} Probe;

static LV2_Handle instantiate(const LV2_Descriptor* d, double rate, const char* bundle,
                              const LV2_Feature* const* features)
{
    (void) d;
    (void) bundle;
    const LV2_URID_Map* map = NULL;
    for (; *features != NULL; ++features)
        if (strcmp((*features)->URI, LV2_URID__map) == 0)
            map = (const LV2_URID_Map*) (*features)->data;
    const char* path = getenv("TVQ_PROBE_LOG");
    if (map == NULL || path == NULL)
        return NULL;
    /* Zeroed memory leaves the ports NULL until the host connects them and starts the frame count
       at 0. */
    Probe* p = (Probe*) calloc(1, sizeof *p);
    if (p == NULL || (p->log = fopen(path, "w")) == NULL)
    {
        free(p);
        return NULL;
    }
    p->object = map->map(map->handle, LV2_ATOM__Object);
    p->blank = map->map(map->handle, LV2_ATOM__Blank);
    p->position = map->map(map->handle, LV2_TIME__Position);
    p->atomFloat = map->map(map->handle, LV2_ATOM__Float);
    p->atomDouble = map->map(map->handle, LV2_ATOM__Double);
    p->atomInt = map->map(map->handle, LV2_ATOM__Int);
    p->atomLong = map->map(map->handle, LV2_ATOM__Long);
    for (int i = 0; i < kFields; ++i)
        p->fields[i] = map->map(map->handle, kFieldUris[i]);
    fprintf(p->log, "rate %.17g\n", rate);
    fflush(p->log);
    return p;
}

static void connect(LV2_Handle h, uint32_t port, void* data)
{
    Probe* p = (Probe*) h;
    if (port == 0)
        p->control = (const LV2_Atom_Sequence*) data;
    else if (port == 1)
        p->in = (const float*) data;
    else if (port == 2)
        p->out = (float*) data;
}

/* Returns 1 with the value in *out, or 0 with *out untouched when the type is not one of the four
   or the claimed body size is too small to hold it. */
static int number(const Probe* p, const LV2_Atom* a, double* out)
{
    if (a->type == p->atomFloat && a->size >= 4)
        *out = ((const LV2_Atom_Float*) a)->body;
    else if (a->type == p->atomDouble && a->size >= 8)
        *out = ((const LV2_Atom_Double*) a)->body;
    else if (a->type == p->atomInt && a->size >= 4)
        *out = ((const LV2_Atom_Int*) a)->body;
    else if (a->type == p->atomLong && a->size >= 8)
        *out = (double) ((const LV2_Atom_Long*) a)->body;
    else
        return 0;
    return 1;
}

static void run(LV2_Handle h, uint32_t frames)
{
    Probe* p = (Probe*) h;
    /* A host may process in place; the output then already holds the audio, and memcpy must not be
       given overlapping buffers. */
    if (p->in != NULL && p->out != NULL && p->in != p->out)
        memcpy(p->out, p->in, frames * sizeof(float));
    if (p->control != NULL)
    {
        LV2_ATOM_SEQUENCE_FOREACH(p->control, e)
        {
            const LV2_Atom_Object* o = (const LV2_Atom_Object*) &e->body;
            /* The type test comes first because otype exists only in an object's body; other
               events are skipped without reading it. */
            if ((e->body.type != p->object && e->body.type != p->blank) || o->body.otype != p->position)
                continue;
            fprintf(p->log, "block %llu at %lld", p->frames, (long long) e->time.frames);
            LV2_ATOM_OBJECT_FOREACH(o, property)
            {
                double v = 0.0;
                for (int i = 0; i < kFields; ++i)
                    if (property->key == p->fields[i] && number(p, &property->value, &v))
                        fprintf(p->log, " %s=%.17g", strrchr(kFieldUris[i], '#') + 1, v);
            }
            fputc('\n', p->log);
        }
        fflush(p->log);
    }
    /* Added after logging, so a line shows the frames before its block: with blocks of 512, the
       third logs 1024. */
    p->frames += frames;
}

static void cleanup(LV2_Handle h)
{
    Probe* p = (Probe*) h;
    fclose(p->log);
    free(p);
}

/* The NULLs are activate, deactivate and extension_data, so the frame count carries on across a
   reactivation. */
static const LV2_Descriptor kDescriptor = { "urn:tvq7700:test:time-probe", instantiate, connect, NULL, run, NULL,
                                            cleanup, NULL };

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    /* Hosts ask for rising indexes until they get NULL, so this announces one plug-in. */
    return index == 0 ? &kDescriptor : NULL;
}
