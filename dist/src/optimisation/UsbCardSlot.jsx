// The place of the USB write-protection card in the security section.

export function UsbCardSlot({ children = null }) {
  return children;
}
