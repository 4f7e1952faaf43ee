ardour {
  ["type"] = "dsp",
  name = "TVQ Block Positions",
  category = "Utility",
  license = "MIT",
  author = "TVQ-7700 tests",
  description = [[Passes its audio through and keeps, for each run call while the engine
freewheels (as it does for an export), the transport position, the number of samples and
whether the transport rolls, in its shared memory: a count, then three integers a call,
for the first CAPACITY calls (the count goes on past them).]]
}

local CAPACITY = 16384

function dsp_ioconfig ()
  return { { audio_in = -1, audio_out = -1 } }
end

function dsp_init (rate)
  self:shmem ():allocate (1 + 3 * CAPACITY)
  self:shmem ():clear ()
end

function dsp_run (ins, outs, n_samples)
  for c = 1, #outs do
    if not ins[c]:sameinstance (outs[c]) then
      ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples)
    end
  end
  if not Session:engine ():freewheeling () then return end
  local shm = self:shmem ()
  local count = shm:atomic_get_int (0)
  if count < CAPACITY then
    local at = 1 + 3 * count
    shm:atomic_set_int (at, Session:transport_sample ())
    shm:atomic_set_int (at + 1, n_samples)
    shm:atomic_set_int (at + 2, Session:transport_rolling () and 1 or 0)
  end
  shm:atomic_set_int (0, count + 1)
end
