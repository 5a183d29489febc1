// A colour and its alpha variants as style properties, for style rules that
// draw in a colour chosen at run time ("#22D3EE" + "55" is that colour at
// alpha 0x55).

const ALPHAS = ["1f", "22", "26", "33", "55", "66"];

export function accentStyle(colour) {
  const style = { "--c": colour };
  for (const alpha of ALPHAS) style[`--c${alpha}`] = `${colour}${alpha}`;
  return style;
}
