export { GenericModal, SIZE_CLASS, type GenericModalProps, type ModalSize } from "./GenericModal";
export { useModalRef, closeAnimated, type ModalRefOptions } from "./useModalRef";
