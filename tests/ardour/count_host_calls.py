# Loaded into gdb attached to Ardour (gui_loop_repro.sh): counts the calls of Ardour's VST3
# host functions and writes the counts once a second to $COUNT_FILE while Ardour runs on.
import gdb, threading, time, os
names = ["Steinberg::VST3PI::restartComponent(int)", "Steinberg::VST3PI::performEdit(unsigned int, double)",
         "ARDOUR::Session::set_dirty()"]
class Counter(gdb.Breakpoint):
    calls = 0
    def stop(self):
        self.calls += 1
        return False   # count, and let Ardour run on
points = []
for n in names:
    b = Counter(n)
    for loc in b.locations:
        if loc.function is not None and loc.function.endswith("@plt"):
            loc.enabled = False
    points.append((n.split("(")[0].split("::")[-1], b))
out = open(os.environ["COUNT_FILE"], "a", buffering=1)
def write():
    out.write("%.1f %s\n" % (time.time(), " ".join("%s=%d" % (n, b.calls) for n, b in points)))
def ticker():
    while True:
        time.sleep(1.0)
        gdb.post_event(write)
threading.Thread(target=ticker, daemon=True).start()
