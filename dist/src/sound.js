// The page's sounds, played by name. Each window has its own switch, on at
// every start and never stored.
//
// The web view does not play audio straight from the private scheme, so each
// sound is fetched and played through a blob address.

let enabled = true;

export function soundsEnabled() {
  return enabled;
}

export function setSoundsEnabled(on) {
  enabled = Boolean(on);
}

export function clampVolume(volume) {
  const value = Number(volume);
  if (Number.isNaN(value)) return 0.5;
  return Math.min(1, Math.max(0, value));
}

async function play(name, volume) {
  const audio = new Audio();
  audio.volume = clampVolume(volume);
  const response = await fetch(`/sounds/${name}.wav`);
  if (!response.ok) return;
  const address = URL.createObjectURL(await response.blob());
  const release = () => URL.revokeObjectURL(address);
  audio.addEventListener("ended", release, { once: true });
  audio.addEventListener("error", release, { once: true });
  audio.src = address;
  try {
    await audio.play();
  } catch {
    release();
  }
}

// Never fails: a sound that cannot be had or played stays silent.
export function playSound(name, volume = 0.5) {
  if (!enabled) return;
  play(name, volume).catch(() => {});
}
